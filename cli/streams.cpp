// cli/streams: streams over stdio's stdout and stderr, each made when first used.
#include "cli/streams.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_sync_filebuf.h>

namespace melodi::cli {
namespace {

// A stream that writes through a stdio file at once, with no buffer of its own.
struct StdioStream {
  explicit StdioStream(std::FILE* file) : buffer(file), stream(&buffer) {}
  __gnu_cxx::stdio_sync_filebuf<char> buffer;
  std::ostream stream;
};

const std::ostream* made_stdout = nullptr;

} // namespace

std::ostream& stdout_stream() {
  static StdioStream out(stdout);
  made_stdout = &out.stream;
  return out.stream;
}

std::ostream& stderr_stream() {
  static StdioStream err(stderr);
  return err.stream;
}

bool stdout_stream_good() {
  return made_stdout == nullptr || made_stdout->good();
}

std::string file_name_of(const std::string& output) {
  return output == "-" ? "/dev/stdout" : output;
}

std::ostream& outcome_stream(const std::string& name) {
  struct stat out {};
  struct stat file {};
  const bool same = fstat(STDOUT_FILENO, &out) == 0 && stat(name.c_str(), &file) == 0 &&
                    out.st_dev == file.st_dev && out.st_ino == file.st_ino;
  return same ? stderr_stream() : stdout_stream();
}

StreamCapture::StreamCapture()
    : old_out_(stdout_stream().rdbuf(&out_)), old_err_(stderr_stream().rdbuf(&err_)) {}

StreamCapture::~StreamCapture() {
  stdout_stream().rdbuf(old_out_);
  stderr_stream().rdbuf(old_err_);
}

} // namespace melodi::cli
