// platform/kernel/output_file_target: what the name of an output file stands for.
//
// Offers, in namespace melodi::kernel:
//   named_descriptor(name)       the descriptor that /dev/stdin, /dev/stdout, /dev/stderr,
//                                /dev/fd/N or /proc/self/fd/N names; -1 for any other name
//   standard_descriptor_of(name) the standard descriptor (standard output, standard error, then
//                                standard input) whose file the name leads to, by any spelling
//                                or link (the same device and inode); -1 for none. A terminal or
//                                another character device that its descriptor cannot write
//                                counts as none: opened by its name, it is written the same
//   Target                       the folder that holds the file at the end of the links (a
//                                descriptor of it, which its owner closes), the file's name in it
//                                and, when something is there, what (lstat)
//   find_target(name, target)    follows the links of name to the name they end at, one link at
//                                a time, the folder of each opened once so that a name swapped
//                                meanwhile changes nothing. Only a link that this user or the
//                                superuser made is followed, in a folder on the way as in the
//                                name itself: another user's link (in a shared folder such as
//                                /tmp, or in a folder of that user's that we write into) could
//                                send the output onto any file of ours. "" on success, else why
//                                (a loop, a link refused, a folder missing)
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace melodi::kernel {

int named_descriptor(std::string_view name);
int standard_descriptor_of(const std::string& name);

struct Target {
  int folder_fd = -1;
  std::string base;
  bool exists = false;
  struct stat st {};
};

std::string find_target(const std::string& name, Target& target);

} // namespace melodi::kernel
