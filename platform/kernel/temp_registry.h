// platform/kernel/temp_registry: the record of the temporary files this process has made and
// not deleted, kept in the user's private folder, so that a later process removes what a
// process that was killed left behind, and never what a live one still uses.
//
// Offers, in namespace melodi::kernel:
//   TempLock                    while it lives, holds the lock of the private folder (temp.lock)
//                               that making a temporary file and every clean-up take; held() is
//                               false when the folder or its lock cannot be had
//   record_temp_name(lock, n)   records name n before its file is made, with lock held across
//                               both; false when n could not be recorded. When the process has
//                               no record (before its first name, and again once it has forgotten
//                               them all) it first removes what processes that are gone left
//   forget_temp_name(n)         records that n's file is gone or was never made; the record goes
//                               with its last name. Needs no lock: a clean-up that misses it only
//                               keeps more
//   temp_names()                the names this process recorded and has not forgotten
//
// A process's record, temp-<pid>.XXXXXX in the private folder, exists while the process has
// names recorded and is held with flock(LOCK_EX) all that time; it holds "+name" and "-name"
// entries, each appended with one write and ended by a NUL, so that an entry cut short by a
// kill is seen as such. A record that a clean-up can lock belongs to a process that is gone: the
// names it holds that no live record holds are deleted when they are regular files of this
// user's, then the record. Names are only recorded under the lock, so a clean-up never meets
// one whose file is still to be made.
#pragma once

#include <set>
#include <string>

namespace melodi::kernel {

class TempLock {
public:
  TempLock();
  ~TempLock();
  TempLock(const TempLock&) = delete;
  TempLock& operator=(const TempLock&) = delete;

  bool held() const { return fd_ >= 0; }
  const std::string& folder() const { return folder_; }

private:
  std::string folder_;
  int fd_ = -1;
};

[[nodiscard]] bool record_temp_name(const TempLock& lock, const std::string& name);
void forget_temp_name(const std::string& name);
const std::set<std::string>& temp_names();

} // namespace melodi::kernel
