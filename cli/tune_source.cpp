// cli/tune_source: the tune from an argument, from --text, from a file or from standard input.
#include "cli/tune_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace melodi::cli {
namespace {

// CLI11 refuses an option's empty value, so an empty --text comes in as this hidden flag.
constexpr const char* kEmptyTextFlag = "--empty-text";

// Reads all of stream into text; false (errno kept) when a read fails.
bool read_all(std::FILE* stream, std::string& text) {
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
    text.append(chunk, got);
  }
  return std::ferror(stream) == 0;
}

SourceResult read_file(const std::string& file) {
  SourceResult result{{{}, file == "-" ? "<stdin>" : file}, {}};
  if (file == "-") {
    if (!read_all(stdin, result.tune.text)) {
      result.error = "cannot read standard input: " + std::string(std::strerror(errno));
    }
    return result;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"),
                                                         &std::fclose);
  if (!stream || !read_all(stream.get(), result.tune.text)) {
    result.error = "cannot read " + file + ": " + std::strerror(errno);
  }
  return result;
}

} // namespace

TuneSourceOptions::TuneSourceOptions(CLI::App& command)
    : argument_option_(command.add_option("TUNE", argument_, "the tune's notation text")),
      text_option_(command.add_option("--text", text_, "the tune's notation text, taken as it is")),
      file_option_(command.add_option("-f,--file", file_, "read the tune from FILE (-: stdin)")),
      empty_text_option_(command.add_flag(kEmptyTextFlag)->group("")) {}

SourceResult TuneSourceOptions::read() const {
  std::size_t given = argument_option_->count() + text_option_->count() + file_option_->count() +
                      empty_text_option_->count();
  if (given != 1) {
    return {{}, "give the tune once: as TUNE, as --text TEXT or as -f FILE"};
  }
  if (file_option_->count() > 0) return read_file(file_);
  return {{argument_option_->count() > 0 ? argument_ : text_, "<text>"}, {}};
}

std::optional<TuneSource> TuneSourceOptions::read_or_report() const {
  SourceResult source = read();
  if (source.error.empty()) return std::move(source.tune);
  std::cerr << "melodi: error: " << source.error << "\n";
  return std::nullopt;
}

std::vector<std::string> join_text_values(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      args.insert(args.end(), argv + i, argv + argc);
      break;
    }
    if (arg == "--text" && i + 1 < argc) {
      arg += "=" + std::string(argv[++i]);
    }
    if (arg == "--text=") {
      arg = kEmptyTextFlag;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

} // namespace melodi::cli
