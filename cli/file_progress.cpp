// cli/file_progress: "N of TOTAL files", rewritten in place with a carriage return.
#include "cli/file_progress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace melodi::cli {
namespace {

bool terminal_shows_it() {
  const char* term = std::getenv("TERM");
  return isatty(STDERR_FILENO) && term != nullptr && std::strcmp(term, "dumb") != 0;
}

} // namespace

FileProgress::FileProgress(std::size_t total)
    : total_(total), shown_(total > 1 && terminal_shows_it()) {}

FileProgress::~FileProgress() {
  clear();
}

void FileProgress::done() {
  ++done_;
  if (!shown_) return;
  std::fprintf(stderr, "\r%zu of %zu files", done_, total_);
  std::fflush(stderr);
}

void FileProgress::clear() {
  if (shown_ && done_ > 0) std::fputs("\r\x1b[K", stderr);
}

} // namespace melodi::cli
