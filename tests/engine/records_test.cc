// The archive's records as the writer lays them on disk and the reader takes
// them back: header, entry table, data and trailer, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "index_reader.h"
#include "kvt_abi.h"
#include "records.h"
#include "test_support.h"

namespace kvt {
namespace {

using test::kTrailer;
using test::Native;
using test::ReadFile;
using test::ScopedTempDir;
using test::WriteFile;

uint32_t U32At(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return v;
}

// The text of a fixed-width field at offset, up to its NUL, and whether every
// byte after the NUL up to the field's end is zero.
struct FieldBytes {
  std::string text;
  bool zero_filled;
};
FieldBytes FieldAt(const std::string& bytes, size_t offset, size_t width) {
  std::string field = bytes.substr(offset, width);
  size_t nul = field.find('\0');
  FieldBytes out{field.substr(0, nul), true};
  if (nul == std::string::npos) return {field, false};
  for (size_t i = nul; i < width; ++i) out.zero_filled &= field[i] == '\0';
  return out;
}

// Archives written by the engine from a scratch source tree.
class RecordsTest : public ::testing::Test {
 protected:
  // Writes the archive of every file below src and returns its bytes.
  std::string Create(int32_t expected_count) {
    int32_t result = CreateKVT(archive_.c_str(), (src_ + Native("/*")).c_str(), nullptr);
    EXPECT_EQ(result, expected_count);
    return ReadFile(archive_);
  }

  ScopedTempDir tmp_;
  std::string src_ = tmp_ / "src";
  std::string archive_ = tmp_ / "a.kvt";
  void SetUp() override { test::MakeDirs(src_); }
};

TEST_F(RecordsTest, OneEmptyMemberMakesA73ByteFile) {
  WriteFile(src_ + Native("/empty.txt"), "");
  std::string bytes = Create(1);

  ASSERT_EQ(bytes.size(), 73u);
  EXPECT_EQ(U32At(bytes, 0), 1u);   // FileCount
  EXPECT_EQ(U32At(bytes, 4), 1u);   // CompressionType
  EXPECT_EQ(U32At(bytes, 8), 69u);  // DataStart
  EXPECT_EQ(U32At(bytes, 12), 0u);  // Reserved
  FieldBytes name = FieldAt(bytes, 16, 30);
  EXPECT_EQ(name.text, "empty.txt");
  EXPECT_TRUE(name.zero_filled);
  EXPECT_EQ(U32At(bytes, 16 + 30), 0u);  // FileSize
  FieldBytes dest = FieldAt(bytes, 16 + 34, 15);
  EXPECT_EQ(dest.text, "\\");  // a member of the base directory, on every platform
  EXPECT_TRUE(dest.zero_filled);
  EXPECT_EQ(U32At(bytes, 16 + 49), 1u);  // FileNumber
  EXPECT_EQ(bytes.substr(69), kTrailer);

  auto index = NewIndex();
  ASSERT_EQ(ParseKVTArchive(archive_.c_str(), &index->header, index->entries, index->offsets), 1);
  EXPECT_EQ(index->offsets[0].StartOffset, 69u);
  EXPECT_EQ(index->offsets[0].EndOffset, 69u);
}

TEST_F(RecordsTest, TwoMembersLieBackToBackAfterTheTable) {
  const std::map<std::string, std::string> contents = {{"three.bin", "abc"}, {"five.bin", "vwxyz"}};
  for (const auto& [name, data] : contents) WriteFile(src_ + Native("/") + name, data);
  std::string bytes = Create(2);

  ASSERT_EQ(bytes.size(), 134u);
  EXPECT_EQ(U32At(bytes, 0), 2u);
  EXPECT_EQ(U32At(bytes, 8), 122u);
  // The walk decides the order; the layout follows the table whatever it is.
  std::string first = FieldAt(bytes, 16, 30).text;
  std::string second = FieldAt(bytes, 16 + 53, 30).text;
  ASSERT_EQ(contents.count(first), 1u);
  ASSERT_EQ(contents.count(second), 1u);
  ASSERT_NE(first, second);
  const uint32_t size1 = static_cast<uint32_t>(contents.at(first).size());
  EXPECT_EQ(U32At(bytes, 16 + 30), size1);
  EXPECT_EQ(U32At(bytes, 16 + 49), 1u);
  EXPECT_EQ(U32At(bytes, 16 + 53 + 49), 2u);
  EXPECT_EQ(bytes.substr(122, 8), contents.at(first) + contents.at(second));
  EXPECT_EQ(bytes.substr(130), kTrailer);

  auto index = NewIndex();
  ASSERT_EQ(ParseKVTArchive(archive_.c_str(), &index->header, index->entries, index->offsets), 2);
  EXPECT_EQ(index->offsets[0].StartOffset, 122u);
  EXPECT_EQ(index->offsets[0].EndOffset, 122u + size1);
  EXPECT_EQ(index->offsets[1].StartOffset, 122u + size1);
  EXPECT_EQ(index->offsets[1].EndOffset, 130u);
  // With sizes 3 then 5 this is (122, 125), (125, 130).
  if (size1 == 3) {
    EXPECT_EQ(index->offsets[0].EndOffset, 125u);
  }
}

TEST_F(RecordsTest, TextFieldsAreNulTerminatedAndZeroFilled) {
  const std::string long_name(29, 'n');  // the longest name that fits
  test::MakeDirs(src_ + Native("/docs"));
  WriteFile(src_ + Native("/docs/") + long_name, "x");
  std::string bytes = Create(1);

  ASSERT_EQ(bytes.size(), 16u + 53u + 1u + 4u);
  EXPECT_EQ(bytes.substr(16, 29), long_name);
  EXPECT_EQ(bytes[16 + 29], '\0');  // the NUL takes the field's last byte
  FieldBytes dest = FieldAt(bytes, 16 + 34, 15);
  EXPECT_EQ(dest.text, "/docs");
  EXPECT_TRUE(dest.zero_filled);
}

// Every observable result of reading, listing and extracting one archive.
struct ReadResults {
  int32_t parsed;
  std::string header_and_table;  // header, entries and offsets as parsed
  test::Listing listed;
  int32_t extracted;
  test::TreeSnapshot files;
};

ReadResults ReadEverything(const std::string& archive, const std::string& target) {
  ReadResults r;
  auto index = NewIndex();
  r.parsed = ParseKVTArchive(archive.c_str(), &index->header, index->entries, index->offsets);
  r.header_and_table.assign(reinterpret_cast<const char*>(index.get()), sizeof *index);
  r.listed = test::List(archive);
  EXPECT_EQ(r.listed.result, r.parsed);
  test::MakeDirs(target);
  r.extracted = ExtractKVT(archive.c_str(), target.c_str(), nullptr);
  r.files = test::Snapshot(target);
  return r;
}

TEST_F(RecordsTest, TheTrailerMattersToNoReader) {
  test::MakeDirs(src_ + Native("/docs"));
  WriteFile(src_ + Native("/one.txt"), "first member");
  WriteFile(src_ + Native("/docs/two.txt"), "second");
  std::string bytes = Create(2);
  ASSERT_EQ(bytes.substr(bytes.size() - 4), kTrailer);

  const std::string without = tmp_ / "without.kvt";
  WriteFile(without, bytes.substr(0, bytes.size() - 4));
  const std::string damaged = tmp_ / "damaged.kvt";
  WriteFile(damaged, bytes.substr(0, bytes.size() - 4) + "JUNK");

  ReadResults with_trailer = ReadEverything(archive_, tmp_ / "x1");
  ASSERT_EQ(with_trailer.parsed, 2);
  ASSERT_EQ(with_trailer.extracted, 2);
  EXPECT_EQ(with_trailer.files.at("docs/two.txt"), "second");
  ASSERT_EQ(with_trailer.listed.headers.size(), 3u);
  ASSERT_EQ(with_trailer.listed.items.size(), 2u);

  for (const std::string& other : {without, damaged}) {
    SCOPED_TRACE(other);
    ReadResults r = ReadEverything(other, other + ".out");
    EXPECT_EQ(r.parsed, with_trailer.parsed);
    EXPECT_TRUE(r.header_and_table == with_trailer.header_and_table);
    EXPECT_TRUE(r.listed == with_trailer.listed);  // every call, byte for byte
    EXPECT_EQ(r.extracted, with_trailer.extracted);
    EXPECT_EQ(r.files, with_trailer.files);
  }
}

TEST(FieldTextTest, ReadsUpToTheNulOrTheWholeWidth) {
  char field[5];
  std::memcpy(field, "ab\0cd", 5);
  EXPECT_EQ(FieldText(field), "ab");
  std::memcpy(field, "\0bcde", 5);
  EXPECT_EQ(FieldText(field), "");
  // No NUL: the whole field and nothing beyond it, here the next member.
  struct {
    char field[5];
    char after[3];
  } packed;
  std::memcpy(packed.field, "abcde", 5);
  std::memcpy(packed.after, "XY", 3);
  EXPECT_EQ(FieldText(packed.field), "abcde");
}

}  // namespace
}  // namespace kvt
