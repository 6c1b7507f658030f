// platform/kernel/output_file: a file written whole, whatever its name stands for.
//
// Offers, in namespace melodi::kernel:
//   OutputFile::open(name, error)  prepares to write what name stands for; null, with the
//                                  reason in error ("NAME: reason"), when it cannot be written
//   OutputFile::fd()               a seekable descriptor, at offset 0, that takes the content
//   OutputFile::write(bytes, n)    writes n bytes at fd()'s offset; false when they could not
//   OutputFile::commit()           puts the content in place; false when that failed
//   OutputFile::pipe()             the destination is a stream that cannot seek (a pipe, a FIFO, a
//                                  terminal): a writer that streams may then write into it
//                                  straight, with stream(), so that its reader has the content as
//                                  it is made
//   OutputFile::stream(bytes, n)   pipe() only: writes n bytes straight into the destination, in
//                                  order before the content that commit writes; false when they
//                                  could not be written
//   OutputFile::error()            why the last write or commit failed ("NAME: reason")
//   OutputFile::warning()          after commit: what the user should know (empty: nothing)
//   ~OutputFile()                  without a successful commit the destination keeps its old
//                                  bytes, and nothing written is left anywhere
//
// What a name stands for, and how it is written:
//   /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, and any name that leads
//   to the file a standard descriptor is on (by another spelling, a link, or the file's own
//   name: the same device and inode)
//                    the open descriptor: the content is written through it at commit, at its
//                    offset (so a descriptor opened for appending appends); one open only for
//                    reading is refused (EBADF)
//   a regular file, or no file
//                    a new file beside it, renamed over the name at commit; symbolic links are
//                    followed to the file they end at, which is created when missing (a loop
//                    is an error). A link that another user made (neither this one nor the
//                    superuser) is refused, in the file's name or in a folder on its way
//                    (output_file_target.h). A file that
//                    already holds the content is kept, only its modification time brought to
//                    now. The new file takes the old one's mode and owner; where the owner
//                    cannot be kept the content still is, and warning() says so. A file with
//                    other hard links, one in a folder that may not be written, and one bound
//                    onto its name (a mount point) are rewritten in place, so that they stay
//                    the same file, and their old bytes are put back when that fails
//   a device         written in place at commit; its errors are reported (a full device: ENOSPC)
//   a FIFO           written when it has a reader; refused at once when it has none
//   anything else    refused (a folder, a socket)
// Until commit the content is held in a file that has no name (or, where the system cannot
// make one, a hidden name beside the destination, .NAME.PID-N.tmp, removed at destruction, and
// by a later write of the same name when its process was killed). A stream's is made in the
// folder TMPDIR names, else in /tmp. Every step after open() works in the folder open() found,
// on the name found there, without following a link: a name swapped meanwhile (for a link, a
// FIFO) is replaced or refused, never written through or waited on.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>

namespace melodi::kernel {

class OutputFile {
public:
  enum class Kind { kReplace, kInPlace, kStream };

  static std::unique_ptr<OutputFile> open(const std::string& name, std::string& error);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int fd() const { return stage_fd_; }
  bool write(const void* bytes, std::size_t count);
  bool commit();
  bool pipe() const;
  bool stream(const void* bytes, std::size_t count);
  const std::string& error() const { return error_; }
  const std::string& warning() const { return warning_; }

  // How open() found the destination; the rest is filled by open().
  struct Destination {
    Kind kind = Kind::kReplace;
    std::string name;    // as given, for messages
    int folder_fd = -1;  // the folder of the file at the end of the links (kReplace, kInPlace)
    std::string base;    // that file's name in it
    int stream_fd = -1;  // the descriptor written at commit (kStream, kInPlace)
    bool exists = false; // kReplace, kInPlace: a file is there to be replaced
    long long size = 0;  // with exists: its size, mode, owner and group, and what it is
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    struct stat found {};
  };

private:
  OutputFile(Destination destination, int stage_fd, std::string stage_name);
  bool replace();
  bool destination_holds_the_content() const;
  bool link_stage(const std::string& name) const;
  bool link_hidden();
  bool rewrite_in_place();
  bool close_stream();
  bool keep_owner();
  bool fail(const std::string& reason);

  Destination destination_;
  int stage_fd_;
  std::string stage_name_; // the hidden name of the staging file; empty when it has none
  bool committed_ = false;
  std::string error_;
  std::string warning_;
};

} // namespace melodi::kernel
