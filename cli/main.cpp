// melodi: the command line. Parses the arguments and runs the one command they choose: the
// program's own options up to the command's name, then the command's, among which the
// program's own are taken too. Only the command chosen is set up.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/out_of_memory.h"
#include "cli/report.h"
#include "cli/streams.h"

using namespace melodi::cli;

namespace {

// The command named word; null when none is.
const CommandEntry* find_command(std::string_view word) {
  const auto found =
      std::find_if(kCommands.begin(), kCommands.end(),
                   [&](const CommandEntry* command) { return command->name == word; });
  return found == kCommands.end() ? nullptr : *found;
}

// "the commands are decode, check, ...", in the order help lists them.
std::string command_list() {
  std::string list = "the commands are";
  for (const CommandEntry* command : kCommands)
    list.append(command == kCommands.front() ? " " : ", ").append(command->name);
  return list;
}

// The edits (a character put in, left out, changed, or two neighbours swapped) that make a
// into b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A word that is no command: the nearest command when it is near enough to be a slip, else
// the list of them.
void print_unknown_command(std::string_view word) {
  stderr_stream() << "melodi: error: unknown command '" << word << "'";
  const auto nearest = std::min_element(
      kCommands.begin(), kCommands.end(), [&](const CommandEntry* a, const CommandEntry* b) {
        return edit_distance(word, a->name) < edit_distance(word, b->name);
      });
  const std::size_t distance = edit_distance(word, (*nearest)->name);
  if (distance <= 2 && distance * 2 <= word.size())
    stderr_stream() << "; did you mean '" << (*nearest)->name << "'?\n";
  else
    stderr_stream() << "; " << command_list() << "\n";
}

// A command's line of help as the sentence that opens its --help.
std::string sentence(std::string_view summary) {
  std::string text(summary);
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

void print_program_help() {
  stdout_stream()
      << "Usage: melodi [OPTION]... COMMAND [ARGUMENT]...\n"
         "Decodes, checks, writes and plays tunes written in the Melodi notation, through\n"
         "the control.\n\nOptions:\n";
  print_option_help(kProgramOptions, stdout_stream());
  stdout_stream() << "\nCommands:\n";
  for (const CommandEntry* command : kCommands)
    print_help_line(command->name, command->summary, stdout_stream());
  stdout_stream()
      << "\nA command's options: melodi COMMAND --help. The notation: melodi help notation\n";
}

void print_command_help(const CommandEntry& command) {
  stdout_stream() << "Usage: melodi " << command.name << " [OPTION]...";
  if (command.argument != nullptr)
    stdout_stream() << " [" << command.argument << "]" << (command.many ? "..." : "");
  stdout_stream() << "\n" << sentence(command.summary) << "\n\n";
  if (command.argument != nullptr) {
    print_help_line(command.argument, command.argument_help, stdout_stream());
    stdout_stream() << "\n";
  }
  stdout_stream() << "Options:\n";
  print_option_help(std::span(kProgramOptions).first(1), stdout_stream()); // -h, --help
  print_option_help(command.options, stdout_stream());
}

// Parses the arguments and runs the command they choose; its exit status. --version outranks
// --help, which outranks a usage error.
int run(int argc, char** argv) {
  ParsedOptions parsed;
  const int named = parse_program_options(argc, argv, parsed);
  const CommandEntry* entry = named < argc ? find_command(argv[named]) : nullptr;
  if (named < argc && entry == nullptr && !parsed.help && !parsed.version) {
    print_unknown_command(argv[named]);
    return kExitUsage;
  }
  std::unique_ptr<Command> command;
  if (entry != nullptr) {
    command = entry->make(parsed.settings);
    parse_command_options(argc - named, argv + named, entry->options, *command, parsed);
  }
  if (parsed.version) {
    stdout_stream() << "melodi " MELODI_VERSION "\n";
    return finish_output(kExitSuccess);
  }
  if (parsed.help) {
    if (entry != nullptr)
      print_command_help(*entry);
    else
      print_program_help();
    return finish_output(kExitSuccess);
  }
  if (command == nullptr && parsed.error.empty()) parsed.error = "no command; " + command_list();
  if (!parsed.error.empty()) {
    stderr_stream() << "melodi: error: " << parsed.error
                    << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  return finish_output(command->run());
}

} // namespace

// Memory that runs out ends the run with a message, whatever was under way: every file the
// run made is removed by the destructors on the way out.
int main(int argc, char** argv) {
  // A file-size limit then fails the write, which keeps the old file, instead of ending us
  // with the output half made.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that goes away then fails the write, which is reported, instead of ending us
  // before the run has removed its temporary files.
  std::signal(SIGPIPE, SIG_IGN);
  end_cleanly_when_memory_runs_out();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Through stdio, which needs no memory, as the error stream may not have been made yet.
    std::fputs("melodi: error: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "melodi: error: %s\n", e.what());
  }
  return kExitError;
}
