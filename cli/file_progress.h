// cli/file_progress: the line that counts the files of a run done, on a terminal.
//
// Offers, in namespace melodi::cli:
//   FileProgress(total)      shows "N of TOTAL files" on standard error, rewritten in place,
//                            when there is more than one file, standard error is a terminal
//                            and TERM is not "dumb"; otherwise shows nothing
//   FileProgress::done()     one more file done
//   ~FileProgress()          clears the line
//   FileProgress::clear()    clears it before another message, which the next done() follows
#pragma once

#include <cstddef>

namespace melodi::cli {

class FileProgress {
public:
  explicit FileProgress(std::size_t total);
  ~FileProgress();
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;

  void done();
  void clear();

private:
  std::size_t total_;
  std::size_t done_ = 0;
  bool shown_;
};

} // namespace melodi::cli
