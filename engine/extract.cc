#include "extract.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "index_reader.h"
#include "platform/file_system.h"
#include "platform/relative_path.h"
#include "records.h"

namespace kvt {

bool IsSafeMember(std::string_view file_name, std::string_view destination,
                  const PathRules& rules) {
  if (file_name.empty() || file_name == "." || file_name == "..") return false;
  if (file_name.find('/') != std::string_view::npos) return false;
  if (rules.drive_letters && file_name.find_first_of("\\:") != std::string_view::npos) return false;
  if (rules.drive_letters && destination.find(':') != std::string_view::npos) return false;
  if (IsReservedName(file_name, rules)) return false;
  // No ".." component, whichever separator stands around it: archives are
  // written on both platforms. Nor, where the rules have them, a reserved
  // name ("CON", "aux.d", "dir.") on the way.
  const auto components = platform::SplitRelative(destination, platform::kWindowsSeparators);
  if (!components) return false;
  return std::none_of(components->begin(), components->end(), [&](const platform::PathComponent& c) {
    return IsReservedName(c.name, rules);
  });
}

namespace {

// The archive read ahead in blocks, so that a small member is written from
// memory with one call: for thousands of small members far cheaper than one
// kernel copy each. Large members are copied file to file (by the kernel,
// where the system can).
class ArchiveReader {
 public:
  ArchiveReader(platform::FileSystem& fs, platform::File& archive, JobControl* control)
      : archive_(archive), control_(control), copier_(fs) {}

  // Copies up to count bytes from offset to the output's position; stops
  // early at the end of the archive, on an error, or, for a large member,
  // when the job is asked to stop.
  platform::IoResult CopyTo(platform::File& out, uint64_t offset, uint64_t count) {
    platform::IoResult r = Copy(out, offset, count);
    if (control_ && count <= kWindow) control_->Add(r.bytes);
    return r;
  }

 private:
  static constexpr uint64_t kWindow = 256 * 1024;
  // A large member is copied in rounds when someone counts the bytes.
  static constexpr uint64_t kRound = 8 << 20;

  platform::IoResult Copy(platform::File& out, uint64_t offset, uint64_t count) {
    if (count > kWindow) {
      if (!control_) return copier_.CopyAt(archive_, offset, out, count);
      platform::IoResult r;
      while (r.bytes < count && !control_->Stopped()) {
        const uint64_t want = std::min(kRound, count - r.bytes);
        platform::IoResult part = copier_.CopyAt(archive_, offset + r.bytes, out, want);
        r.bytes += part.bytes;
        control_->Add(part.bytes);
        r.error = part.error;
        if (part.error || part.bytes < want) break;
      }
      return r;
    }
    if (offset < start_ || offset + count > start_ + length_) {
      if (!window_) window_ = std::make_unique_for_overwrite<char[]>(kWindow);
      platform::IoResult got = archive_.ReadAt(window_.get(), kWindow, offset);
      start_ = offset;
      length_ = got.bytes;
      if (got.error) {
        length_ = 0;
        return {0, got.error};
      }
    }
    const uint64_t available = std::min(count, start_ + length_ - offset);
    return out.WriteAll(window_.get() + (offset - start_), static_cast<size_t>(available));
  }

  platform::File& archive_;
  JobControl* control_;
  platform::Copier copier_;
  std::unique_ptr<char[]> window_;
  uint64_t start_ = 0;
  uint64_t length_ = 0;
};

// Opens the directory at path, the caller's own, making it and its missing
// parents: from the nearest one that is there, each made and opened from
// its parent's handle. *made: 0, or the error of the first make that failed
// (something already there is no failure); *error: the last open's error.
platform::Directory MakeDirectories(platform::FileSystem& fs, const std::string& path, const PathRules& rules,
                                    platform::Error* made, platform::Error* error) {
  *made = {};
  std::vector<std::string> missing;  // innermost first
  std::string at = path;
  platform::Directory dir;
  for (;;) {
    at.resize(TrimTrailingSeparators(at, rules).size());
    dir = fs.OpenDirectory(at.empty() ? "." : at, error);
    if (dir.is_open()) break;
    // Either separator, and on Windows a drive's colon, ends the parent.
    const size_t cut = rules.drive_letters ? at.find_last_of("/\\:") : at.find_last_of('/');
    std::string name = cut == std::string::npos ? at : at.substr(cut + 1);
    if (name.empty()) return dir;  // a root that cannot be opened
    missing.push_back(std::move(name));
    if (cut == std::string::npos) {
      at.clear();  // a relative path: from the current directory
    } else {
      at.erase(at[cut] == ':' ? cut + 1 : cut);
      if (at.empty()) at.push_back(rules.separator);  // the root itself
    }
  }
  // Each level made here is held, so that a ".." among the missing names
  // ("new/../other") goes back to the level before it, by its handle.
  std::vector<platform::Directory> made_levels;
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
    if (name->empty() || *name == ".") continue;
    if (*name == ".." && !made_levels.empty()) {
      dir = std::move(made_levels.back());
      made_levels.pop_back();
      continue;
    }
    platform::Error failed = dir.MakeChild(*name);
    if (failed && failed != platform::kErrorExists && !*made) *made = failed;
    platform::Directory child = dir.OpenChild(*name, error);
    if (!child.is_open()) return child;
    made_levels.push_back(std::move(dir));
    dir = std::move(child);
  }
  return dir;
}

// Names of a directory that was there before, read to choose the first
// call for each member; a larger directory is read only this far.
constexpr size_t kMaxListed = 1 << 16;

// One extraction: the index read, the archive open for its data. Every
// directory and file below the target is reached from the target's handle,
// one name at a time, so a directory swapped for a link while the
// extraction runs can never lead a member outside.
class Extraction {
 public:
  // target: the path to open; shown: how paths below it are reported.
  Extraction(platform::FileSystem& fs, const ArchiveIndex& index, platform::File& archive,
             const std::string& target, const std::string& shown, const ProgressFn& progress,
             Report* report, JobControl* control)
      : fs_(fs),
        index_(index),
        archive_(fs, archive, control),
        rules_(NativeRules()),
        target_(target),
        shown_(shown),
        base_(AddTrailingSeparator(shown, rules_)),
        progress_(progress),
        report_(report),
        control_(control) {}

  // Writes member i (0-based); true when it was written (and counted).
  bool ExtractMember(int32_t i);
  // After the last member: a target that was never opened skipped every
  // member that needed it, for one cause, which is then reported once.
  void Finish();

 private:
  // Where a member goes.
  struct Place {
    int32_t number = 0;     // 1-based
    std::string_view name;  // as stored
    uint32_t size = 0;
    std::string relative;   // its directory below the target, native separators
    std::string path;       // the file's path, as reported
  };
  // The file a member is written to: a new one, or one that replaces what
  // is there.
  struct Output {
    platform::File created;
    std::unique_ptr<platform::Replacement> replacement;
    platform::File& file() { return created.is_open() ? created : replacement->file(); }
  };
  // Where member i goes; nothing, with a problem noted, when its name or
  // directory would leave the target or its size is beyond the format.
  std::optional<Place> Locate(int32_t i);
  // The member's file in its directory; false, with a problem noted, when
  // it cannot be had.
  bool OpenOutput(const platform::Directory& dir, const Place& place, Output* out);
  // After the copy: the file closed or put in place, removed when a stop
  // cut it short, the problems noted. True when the member counts as written.
  bool Settle(const platform::Directory& dir, const Place& place, Output* out,
              platform::IoResult copied);
  // The member's directory below the target, made with every missing
  // level; null, with a problem noted, when it cannot be used.
  // member: the member's path, for the problem.
  const platform::Directory* MemberDirectory(const std::string& relative, int32_t number,
                                             const std::string& member);
  // Finds or makes the member's directory one component at a time, each
  // from the handle of the one before.
  bool WalkTo(const std::string& relative, const std::vector<platform::PathComponent>& components,
              int32_t number, const std::string& member, platform::Directory* out);
  bool OpenTarget(int32_t number, const std::string& member, const std::string& dir_path);
  void Note(ProblemKind kind, int32_t number, const std::string& member, std::string path,
            uint64_t expected = 0, uint64_t actual = 0, platform::Error error = {}) {
    if (report_)
      report_->problems.emplace_back(kind, number, std::move(path), expected, actual, error, member);
  }

  platform::FileSystem& fs_;
  const ArchiveIndex& index_;
  ArchiveReader archive_;
  const PathRules& rules_;
  const std::string target_;
  const std::string shown_;
  const std::string base_;
  const ProgressFn& progress_;
  Report* report_;
  JobControl* control_;
  platform::Directory target_dir_;
  // While the target cannot be opened: the positions in the report of the
  // members skipped on that account, and why, a failure to make it first.
  std::vector<size_t> target_skips_;
  ProblemKind target_kind_ = ProblemKind::kTargetOpenFailed;
  platform::Error target_error_;
  // The directory of the member before: members mostly follow one another
  // in the same directory, which is then not looked up again.
  std::string current_relative_;
  platform::Directory current_dir_;
  const platform::Directory* current_ = nullptr;
  // What the current directory held when it was reached, if it was there
  // before: it tells which call to try first for a member's name (replace
  // what is there, or create a new file), never what happens; the calls on
  // the directory's handle decide that. Empty for a directory made here.
  std::unordered_map<std::string, platform::PathKind> listed_;
  bool made_ = false;  // the last directory reached was made by this extraction
};

bool Extraction::OpenTarget(int32_t number, const std::string& member, const std::string& dir_path) {
  if (target_dir_.is_open()) return true;
  // Opened, or made with its missing parents like a member's way.
  platform::Error error, made;
  target_dir_ = MakeDirectories(fs_, target_, rules_, &made, &error);
  if (target_dir_.is_open()) return true;
  // One that is there but cannot be opened keeps the reason of the open.
  const ProblemKind kind = made ? ProblemKind::kTargetCreateFailed : ProblemKind::kTargetOpenFailed;
  if (made) error = made;
  // Noted for the member, as each later member tries again (someone may
  // make the target meanwhile); Finish folds these notes into one if it is
  // never had.
  if (report_) target_skips_.push_back(report_->problems.size());
  Note(ProblemKind::kDirectoryFailed, number, member, dir_path, 0, 0, error);
  if (kind == ProblemKind::kTargetCreateFailed || target_kind_ != ProblemKind::kTargetCreateFailed) {
    target_kind_ = kind;
    target_error_ = error;
  }
  return false;
}

void Extraction::Finish() {
  if (!report_ || target_dir_.is_open() || target_skips_.empty()) return;
  std::vector<Problem>& problems = report_->problems;
  std::vector<Problem> kept;
  kept.reserve(problems.size() - target_skips_.size() + 1);
  size_t next = 0;  // in target_skips_, which is in ascending order
  for (size_t i = 0; i < problems.size(); ++i) {
    if (next < target_skips_.size() && target_skips_[next] == i) {
      if (next++ == 0)
        kept.emplace_back(target_kind_, 0, shown_, 0, 0, target_error_, std::string(),
                          static_cast<int32_t>(target_skips_.size()));
      continue;
    }
    kept.push_back(std::move(problems[i]));
  }
  problems = std::move(kept);
}

bool Extraction::WalkTo(const std::string& relative, const std::vector<platform::PathComponent>& components,
                        int32_t number, const std::string& member, platform::Directory* out) {
  const std::string dir_path = base_ + relative;
  const platform::Directory* at = &target_dir_;
  platform::Directory step;
  for (size_t k = 0; k < components.size(); ++k) {
    const std::string_view name = components[k].name;
    platform::Error error;
    platform::Directory next = at->OpenChild(name, &error);
    if (!next.is_open()) {
      // A link on the way refuses the member, wherever it leads.
      if (at->Probe(name) == platform::PathKind::kLink) {
        Note(ProblemKind::kLinkInPath, number, member, base_ + relative.substr(0, components[k].end));
        return false;
      }
      // Made here, or meanwhile by someone else (another extraction into
      // the same target): either way it is opened as any directory is, so a
      // link put there is refused like any other on the way.
      platform::Error made = at->MakeChild(name);
      next = at->OpenChild(name, &error);
      if (!next.is_open()) {
        Note(ProblemKind::kDirectoryFailed, number, member, dir_path, 0, 0, made ? made : error);
        return false;
      }
      made_ = true;
    }
    step = std::move(next);
    at = &step;
  }
  *out = std::move(step);
  return true;
}

const platform::Directory* Extraction::MemberDirectory(const std::string& relative,
                                                       int32_t number, const std::string& member) {
  if (current_ && relative == current_relative_) return current_;
  current_ = nullptr;
  // Split as the safety check split it (the one definition of a relative
  // path), so the walk follows exactly what was judged safe.
  const auto split = platform::SplitRelative(relative, rules_.Separators());
  if (!split) {
    Note(ProblemKind::kUnsafeMember, number, member, member);
    return nullptr;
  }
  const std::vector<platform::PathComponent>& components = *split;
  const bool in_target = components.empty();
  if (!OpenTarget(number, member, in_target ? shown_ : base_ + relative))
    return nullptr;
  made_ = false;
  if (in_target) {
    current_ = &target_dir_;
  } else {
    // The whole way in one call where the system offers it; a single name,
    // or any failure, is taken one component at a time, which makes what is
    // missing and names what is wrong.
    platform::Error error;
    current_dir_ = components.size() > 1 ? target_dir_.OpenChild(relative, &error)
                                         : platform::Directory();
    if (!current_dir_.is_open() && !WalkTo(relative, components, number, member, &current_dir_))
      return nullptr;
    current_ = &current_dir_;
  }
  current_relative_ = relative;
  listed_.clear();
  if (!made_) {
    current_->ListNames([this](std::string_view name, platform::PathKind kind) {
      listed_.emplace(name, kind);
      return listed_.size() < kMaxListed;  // beyond, names are simply tried
    });
  }
  return current_;
}

std::optional<Extraction::Place> Extraction::Locate(int32_t i) {
  const TArchiveEntry& entry = index_.entries[i];
  Place place;
  place.number = i + 1;
  place.name = FieldText(entry.FileName);
  place.size = entry.FileSize;
  const std::string_view destination = FieldText(entry.Destination);
  if (!IsSafeMember(place.name, destination, rules_)) {
    // Shown as stored: the directory, then the name.
    std::string shown;
    if (destination != "\\") {
      shown = destination;
      if (!shown.empty() && shown.back() != '/' && shown.back() != '\\') shown += '/';
    }
    shown += place.name;
    Note(ProblemKind::kUnsafeMember, place.number, shown, shown);
    return std::nullopt;
  }
  place.relative = ToNativeSeparators(destination, rules_);
  if (!place.relative.empty() && (place.relative[0] == '/' || place.relative[0] == '\\'))
    place.relative.erase(0, 1);
  place.path = AddTrailingSeparator(base_ + place.relative, rules_);
  place.path += place.name;
  if (place.size >= kSizeLimit) {
    // Beyond the format: its size and byte counts would not fit the callbacks.
    Note(ProblemKind::kMemberTooLarge, place.number, place.path, std::string(place.name), place.size);
    return std::nullopt;
  }
  return place;
}

// A new file is written in place. Anything else already there (a file, a
// link, a FIFO) is replaced only once the new content is complete, so a
// failing write never destroys it, and a link is never written through.
bool Extraction::OpenOutput(const platform::Directory& dir, const Place& place, Output* out) {
  platform::Error error;
  auto listed = listed_.find(std::string(place.name));
  platform::PathKind there = listed == listed_.end() ? platform::PathKind::kMissing : listed->second;
  if (there == platform::PathKind::kMissing) {
    out->created = dir.CreateNew(place.name, &error);
    if (out->created.is_open()) return true;
    if (error != platform::kErrorExists) {
      Note(ProblemKind::kOutputFailed, place.number, place.path, place.path, 0, 0, error);
      return false;
    }
    there = dir.Probe(place.name);
  }
  // A directory there is kept, and so is a link to one: the member never
  // takes the place of a directory.
  const bool directory = there == platform::PathKind::kDirectory ||
                         (there == platform::PathKind::kLink &&
                          dir.Probe(place.name, /*follow_link=*/true) == platform::PathKind::kDirectory);
  if (directory)
    error = platform::kErrorIsDirectory;
  else
    out->replacement = dir.Replace(place.name, &error);
  if (error) {
    Note(ProblemKind::kOutputFailed, place.number, place.path, place.path, 0, 0, error);
    return false;
  }
  return true;
}

bool Extraction::Settle(const platform::Directory& dir, const Place& place, Output* out,
                        platform::IoResult copied) {
  const int32_t size = static_cast<int32_t>(place.size);
  const bool complete = !copied.error && copied.bytes == place.size;
  const bool is_new = out->created.is_open();
  auto written = [&] {
    if (progress_)
      progress_(place.path.c_str(), &index_.header, place.number, size, static_cast<int32_t>(copied.bytes));
  };
  if (!complete && !copied.error && control_ && control_->Stopped()) {
    // Stopped inside the member: never left short under its name. What it
    // was to replace stays; a file of its own goes.
    if (is_new) dir.RemoveCreated(place.name, out->created);
    written();
    Note(is_new ? ProblemKind::kStoppedWriting : ProblemKind::kStoppedExistingKept, place.number,
         place.path, place.path, place.size, copied.bytes);
    return false;
  }
  bool kept = false;
  if (is_new) {
    // A failed close means the data may not all be there.
    if (platform::Error closed = out->created.Close(); closed && !copied.error) copied.error = closed;
  } else {
    // What was there gives way only to a complete member.
    if (complete) copied.error = out->replacement->Commit(/*durable=*/false);
    kept = !complete || copied.error;
  }
  written();
  if (kept) {
    Note(ProblemKind::kExistingKept, place.number, place.path, place.path, place.size, copied.bytes,
         copied.error);
    return false;
  }
  if (copied.error || copied.bytes < place.size)
    Note(ProblemKind::kMemberShort, place.number, place.path, place.path, place.size, copied.bytes,
         copied.error);
  return true;
}

// The steps of one member: where it goes (and whether it may), its
// directory, its file, the copy, and what becomes of the file after it.
bool Extraction::ExtractMember(int32_t i) {
  const std::optional<Place> place = Locate(i);
  if (!place) return false;
  const platform::Directory* dir = MemberDirectory(place->relative, place->number, place->path);
  if (!dir) return false;
  Output out;
  if (!OpenOutput(*dir, *place, &out)) return false;
  if (progress_)
    progress_(place->path.c_str(), &index_.header, place->number, static_cast<int32_t>(place->size),
              KVT_PROGRESS_MEMBER);
  // One streaming copy per member, in bounded memory whatever its size.
  const platform::IoResult copied =
      archive_.CopyTo(out.file(), index_.offsets[i].StartOffset, place->size);
  return Settle(*dir, *place, &out, copied);
}

}  // namespace

int32_t ExtractArchive(const char* archive_name, const char* target_dir, const ProgressFn& progress,
                       Report* report, JobControl* control, platform::FileSystem& fs) {
  auto index = NewIndex();
  Problem* failure = report ? &report->failure : nullptr;
  // One open for the index and the data: whatever happens to the name
  // meanwhile, the members come from the archive whose index was read.
  platform::File archive;
  int32_t count = OpenArchive(archive_name, &archive, failure, fs);
  if (count == 0)
    count = ReadIndex(archive, archive_name, &index->header, index->entries, index->offsets, failure);
  if (report) report->header = index->header;
  if (count < 0) return count;

  // The target as the caller named it; the current directory when empty,
  // opened as "." and named by its path in what is reported.
  std::string target = target_dir;
  std::string shown = target.empty() ? fs.CurrentDirectory() : target;

  if (control) {
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
      if (index->entries[i].FileSize < kSizeLimit) total += index->entries[i].FileSize;
    control->total = total;
  }
  if (progress) progress(archive_name, &index->header, -1, -1, KVT_PROGRESS_START);

  Extraction extraction(fs, *index, archive, target.empty() ? "." : target, shown, progress, report,
                        control);
  int32_t written = 0;
  int32_t i = 0;
  for (; i < count && !(control && control->Stopped()); ++i)
    written += extraction.ExtractMember(i) ? 1 : 0;
  extraction.Finish();
  if (i < count && report)
    report->problems.emplace_back(ProblemKind::kStoppedBefore, i + 1, std::string(), 0, 0, platform::Error(),
                                  std::string(), count - i);

  archive = platform::File();
  if (progress) progress(archive_name, &index->header, -2, -2, KVT_PROGRESS_END);
  return written;
}

}  // namespace kvt
