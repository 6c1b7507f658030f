// cli/streams: the program's standard output and standard error as C++ streams, made at their
// first use and writing straight into stdio's stdout and stderr, as std::cout and std::cerr do
// (so that C++ and stdio output keep their order). The program does not name std::cout or
// std::cerr: a program that does sets up every standard stream and its locale before main,
// which costs as much as the rest of a short run, and most runs print nothing at all.
//
// Offers, in namespace melodi::cli:
//   stdout_stream()        standard output
//   stderr_stream()        standard error
//   stdout_stream_good()   whether standard output's stream has had no failed write (true
//                          while it has not been used)
//   file_name_of(output)   the name a command's output file is opened by: /dev/stdout for "-"
//                          (written through the descriptor, as the file system writes it),
//                          output itself otherwise
//   outcome_stream(name)   where a command prints its outcome beside the file it opened by
//                          name: standard error when that file is standard output (so that the
//                          file stays whole), else standard output
//   StreamCapture          while it lives, what stdout_stream() and stderr_stream() are given
//                          is kept in it (out(), err()) instead of written; for a worker process,
//                          whose parent writes each tune's messages whole
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace melodi::cli {

std::ostream& stdout_stream();
std::ostream& stderr_stream();
bool stdout_stream_good();
std::string file_name_of(const std::string& output);
std::ostream& outcome_stream(const std::string& name);

class StreamCapture {
public:
  StreamCapture();
  ~StreamCapture();
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

private:
  std::stringbuf out_;
  std::stringbuf err_;
  std::streambuf* old_out_;
  std::streambuf* old_err_;
};

} // namespace melodi::cli
