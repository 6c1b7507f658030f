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
//   HeldFolder(folder)           the folder of the names spelt FOLDER/BASE (folder as given,
//                                "" for the working folder), opened once as find_target opens
//                                the folder of a name, under the same rule for links. While it
//                                lives (one at a time), find_target takes such a name's folder
//                                from it instead of walking there again, and look_up_output
//                                looks such names up in it: a run writing a thousand outputs
//                                into one folder resolves it once, and every output lands in
//                                the folder resolved then, whatever is renamed meanwhile.
//                                Names are taken from the working folder it was made in
//     ok()                       whether the folder could be opened (else it holds nothing)
//   look_up_output(name, st)     whether anything is at name, and what (lstat: a link at the
//                                name is not followed). In the held folder, what was found is
//                                kept for the next find_target and standard_descriptor_of of
//                                that name, which then do not look again: an output is looked
//                                up once
#pragma once

#include <sys/stat.h>

#include <memory>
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

struct HeldState;

class HeldFolder {
public:
  explicit HeldFolder(const std::string& folder);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  bool ok() const { return state_ != nullptr; }

private:
  std::unique_ptr<HeldState> state_;
};

bool look_up_output(const std::string& name, struct stat& st);

} // namespace melodi::kernel
