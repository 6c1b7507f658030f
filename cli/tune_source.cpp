// cli/tune_source: the tune from an argument, from --text, from a file or from standard input.
#include "cli/tune_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/streams.h"
#include "control/published.h"

namespace melodi::cli {
namespace {

SourceResult failed(std::string name, const std::string& why) {
  std::string error = name + ": " + why;
  return {{{}, std::move(name)}, std::move(error), kExitError};
}

// The tune, or why it cannot be one: a NUL (which ends a Text) means a file that holds no
// text, and Text holds no more than kTextMax characters.
SourceResult checked(SourceResult source) {
  if (source.tune.text.find('\0') != std::string::npos)
    return failed(source.tune.name, "not a tune: it holds a NUL byte, as a binary file does");
  if (source.tune.text.size() > kTextMax)
    return failed(source.tune.name, "the tune is longer than the 65,535 characters a Text holds");
  return source;
}

// Reads fd into text, no further than one byte past what Text can hold, so that an endless
// input ends; false (errno kept) when a read fails. Straight reads into a buffer that doubles
// from one page as it fills, as a tunebook's run reads a thousand short files and every call
// and every page it touches counts. A regular file of size bytes (fstat's; -1 for another
// kind) is read in one call with room for a byte more: a read that stops at its size is its
// end, and a file that grew meanwhile is read on.
bool read_bounded(int fd, std::string& text, long long size) {
  constexpr std::size_t kLimit = kTextMax + 1;
  std::size_t got = text.size();
  const bool sized = size >= 0 && got == 0;
  const std::size_t room =
      sized ? static_cast<std::size_t>(std::min<long long>(kLimit, size + 1)) : got;
  text.resize(std::max<std::size_t>(4096, room));
  for (;;) {
    if (got == text.size()) {
      if (got == kLimit) break;
      text.resize(std::min(kLimit, got * 2));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (sized && got == static_cast<std::size_t>(size)) break;
  }
  text.resize(got);
  return true;
}

// A UTF-8 byte order mark, as some editors begin a file with, is no character of the tune: it
// is read as blanks, so that every offset and column stays the file's.
void skip_byte_order_mark(std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.replace(0, 3, "   ");
}

// Opens a tune's file without waiting for ever: the open of a FIFO that no process writes would
// hold the run until one does. A FIFO is given a second for a writer to come (one that opens it
// at the same time as we do); one that has none by then is refused (ENXIO). Its first byte, when
// one has come, is put in text. The size of a regular file goes in size (else -1). -1 with
// errno set.
int open_input(const std::string& file, std::string& text, long long& size) {
  constexpr int kWriterWait = 1000; // ms
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  size = -1;
  if (fd < 0 || fstat(fd, &st) != 0) return fd;
  if (S_ISREG(st.st_mode)) size = st.st_size;
  if (!S_ISFIFO(st.st_mode)) return fd;
  pollfd watched{fd, POLLIN, 0};
  while (poll(&watched, 1, kWriterWait) < 0 && errno == EINTR) {
  }
  char first = 0;
  const ssize_t got = ::read(fd, &first, 1);
  if (got == 1) text.assign(1, first);
  const bool had_writer = got > 0 || (watched.revents & POLLHUP) != 0;
  if ((got == 0 && !had_writer) || (got < 0 && errno != EAGAIN)) {
    const int error = got == 0 ? ENXIO : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

SourceResult read_file(const std::string& file) {
  SourceResult result{{{}, file == "-" ? "<stdin>" : file}, {}, kExitSuccess};
  long long size = -1;
  const int fd = file == "-" ? STDIN_FILENO : open_input(file, result.tune.text, size);
  const bool read = fd >= 0 && read_bounded(fd, result.tune.text, size);
  const int error = errno;
  if (fd > STDIN_FILENO) ::close(fd);
  errno = error;
  if (!read) {
    result.error =
        "cannot read " + (file == "-" ? std::string("standard input") : file) + ": " +
        (errno == ENXIO ? std::string("a pipe that nothing writes") : std::strerror(errno));
    result.status = kExitError;
    return result;
  }
  skip_byte_order_mark(result.tune.text);
  return checked(std::move(result));
}

} // namespace

std::string TuneSourceOptions::take(OptionId option, const char* value) {
  (option == OptionId::kText ? text_ : file_) = value;
  return {};
}

std::string TuneSourceOptions::take_argument(const char* argument) {
  if (!many_ && !arguments_.empty())
    return std::string("unexpected argument '") + argument + "': give one FILE";
  arguments_.emplace_back(argument);
  return {};
}

std::optional<std::vector<TuneInput>> TuneSourceOptions::inputs_or_report() const {
  std::vector<TuneInput> inputs;
  for (const std::string& file : arguments_)
    inputs.push_back({file, std::nullopt});
  if (file_) inputs.push_back({*file_, std::nullopt});
  if (text_ && !inputs.empty()) {
    stderr_stream() << "melodi: error: give the tune as FILE or as --text TEXT, not both\n";
    return std::nullopt;
  }
  if (text_) inputs.push_back({"<text>", text_});
  if (inputs.empty() && isatty(STDIN_FILENO)) {
    stderr_stream()
        << "melodi: error: no tune: name a FILE, give --text TEXT, or pipe the tune in\n";
    return std::nullopt;
  }
  if (inputs.empty()) inputs.push_back({"-", std::nullopt});
  return inputs;
}

std::optional<TuneInput> TuneSourceOptions::input_or_report() const {
  std::optional<std::vector<TuneInput>> inputs = inputs_or_report();
  if (!inputs) return std::nullopt;
  if (inputs->size() > 1) {
    report_failure({"", "give one tune: FILE, -f FILE or --text TEXT", "", ""});
    return std::nullopt;
  }
  return inputs->front();
}

std::optional<TuneSource> TuneSourceOptions::read_or_report(Json json, int& status) const {
  std::optional<TuneInput> input = input_or_report();
  status = kExitUsage;
  if (!input) return std::nullopt;
  return cli::read_or_report(*input, json, status);
}

SourceResult read(const TuneInput& input) {
  if (input.text) return checked({{*input.text, input.file}, {}, kExitSuccess});
  return read_file(input.file);
}

std::optional<TuneSource> read_or_report(const TuneInput& input, Json json, int& status) {
  SourceResult source = read(input);
  status = source.status;
  if (source.error.empty()) return std::move(source.tune);
  report_failure({"", source.error, "", ""});
  if (json != Json::kNone)
    print_json(input_error_json(source.tune.name, source.error), stdout_stream());
  return std::nullopt;
}

} // namespace melodi::cli
