// platform/kernel/private_folder: the user's private folder, where the platform keeps what must
// be one per user and out of every other user's reach: the speaker's lock, the records of the
// temporary files made.
//
// Offers, in namespace melodi::kernel:
//   PrivateFolder            path (no trailing "/"), or an empty path and error, a message that
//                            names the path ("<path>: not a private folder of this user")
//   private_folder()         $XDG_RUNTIME_DIR/melodi when XDG_RUNTIME_DIR is an absolute path
//                            of a folder, else melodi-<uid> in the shared root; made (0700) when
//                            missing, then checked without following a link: a folder of this
//                            user's with no access for group or others. No other variable
//                            (TMPDIR among them) moves it
//   set_shared_root(folder)  where the fallback is made: folder, or /tmp when it is empty;
//                            returns the previous setting. For tests
//   open_own_file(path)      opens path read-write, creating it (0600) when missing; the
//                            descriptor (close-on-exec), or -1 unless path is a regular file of
//                            this user's reached without a link. path is not null
#pragma once

#include <string>

namespace melodi::kernel {

struct PrivateFolder {
  std::string path;
  std::string error;
};

PrivateFolder private_folder();
std::string set_shared_root(std::string folder);
int open_own_file(const std::string& path);

} // namespace melodi::kernel
