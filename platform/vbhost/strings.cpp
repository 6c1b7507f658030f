// The host's strings: two maps from handle numbers to the bytes, the numbers counting up.
#include "platform/vbhost/strings.h"

#include <new>

namespace melodi::vbhost {
namespace {

// Keeps the host's strings in two maps keyed by number, with handles that are those numbers cast
// to pointer types. Creation takes the next number and copies the bytes in; reading, locking and
// releasing look the number up again, so an unknown handle finds no entry. Map nodes do not move,
// which keeps returned pointers valid while other strings come and go.
uintptr_t id_of(const void* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

} // namespace

bool StringStore::next_fails() {
  if (!create_fault.fails()) return false;
  // Injected failures join the same count as real memory shortages.
  ++refused_;
  return true;
}

vb::HSZ StringStore::create_hsz(const char* text) try {
  if (next_fails()) return nullptr;
  // The number is spent even if the insertion then throws, so no later string receives it.
  uintptr_t id = next_id();
  hsz_.emplace(id, Text{text != nullptr ? text : ""});
  return reinterpret_cast<vb::HSZ>(id);
} catch (const std::bad_alloc&) {
  ++refused_;
  return nullptr;
}

vb::HLSTR StringStore::create_hlstr(const void* bytes, uint16_t count) try {
  if (next_fails()) return nullptr;
  uintptr_t id = next_id();
  std::string data(count, '\0');
  if (bytes != nullptr) data.assign(static_cast<const char*>(bytes), count);
  hlstr_.emplace(id, std::move(data));
  return reinterpret_cast<vb::HLSTR>(id);
} catch (const std::bad_alloc&) {
  ++refused_;
  return nullptr;
}

char* StringStore::hsz_text(vb::HSZ hsz) {
  auto it = hsz_.find(id_of(hsz));
  return it == hsz_.end() ? nullptr : it->second.bytes.data();
}

char* StringStore::hlstr_bytes(vb::HLSTR hlstr, uint16_t* count) {
  auto it = hlstr_.find(id_of(hlstr));
  // The cast loses nothing, since create_hlstr takes its length as 16 bits.
  if (count != nullptr) *count = it == hlstr_.end() ? 0 : static_cast<uint16_t>(it->second.size());
  return it == hlstr_.end() ? nullptr : it->second.data();
}

char* StringStore::lock_hsz(vb::HSZ hsz) {
  auto it = hsz_.find(id_of(hsz));
  if (it == hsz_.end()) return nullptr;
  ++it->second.locks;
  return it->second.bytes.data();
}

void StringStore::unlock_hsz(vb::HSZ hsz) {
  auto it = hsz_.find(id_of(hsz));
  // Extra unlocks are ignored, so the count stays at zero or above.
  if (it != hsz_.end() && it->second.locks > 0) --it->second.locks;
}

int StringStore::hsz_locks(vb::HSZ hsz) const {
  auto it = hsz_.find(id_of(hsz));
  return it == hsz_.end() ? 0 : it->second.locks;
}

void StringStore::destroy_hsz(vb::HSZ hsz) {
  // Erases the entry whatever its lock count, so a locked text goes too.
  hsz_.erase(id_of(hsz));
}

void StringStore::destroy_hlstr(vb::HLSTR hlstr) {
  hlstr_.erase(id_of(hlstr));
}

} // namespace melodi::vbhost
