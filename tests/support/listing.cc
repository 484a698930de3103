/*
 * List runs ListKVT with Record as its callback while a thread-local pointer names the Listing
 * being filled, and clears it afterwards. Record copies each header, and each item or a count of
 * item-less calls, into that Listing. Callbacks that come while no Listing is set are only
 * counted. Listings compare by result, by count and by raw bytes.
 */
#include <atomic>
#include <cstring>

#include "test_support.h"

namespace kvt::test {
namespace {

thread_local Listing* current_listing = nullptr;
std::atomic<int> stray_list_calls{0};

int32_t KVT_CALL Record(const TArchiveHeader* header, const TListItem* item) {
  Listing* listing = current_listing;
  if (!listing) {
    // With no List running on this thread, the call is counted and answered with 1 instead of 0.
    ++stray_list_calls;
    return 1;
  }
  listing->headers.push_back(*header);
  if (item)
    listing->items.push_back(*item);
  else
    ++listing->header_only_calls;
  return 0;
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  // Struct bytes are compared, padding included, so two records match only if they were copied
  // byte for byte the same.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

bool Listing::operator==(const Listing& other) const {
  return result == other.result && header_only_calls == other.header_only_calls &&
         SameBytes(headers, other.headers) && SameBytes(items, other.items);
}

Listing List(const std::string& archive) {
  Listing listing;
  current_listing = &listing;
  listing.result = ListKVT(archive.c_str(), &Record);
  current_listing = nullptr;
  return listing;
}

int StrayListCalls() { return stray_list_calls.load(); }

}  // namespace kvt::test
