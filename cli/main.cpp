// melodi: the command line. Parses the arguments and runs the one command they choose.
//
// Setting up a command's options costs more than the rest of a short run together, so when
// the arguments name a command only that one is set up; the others are set up only for help
// and for arguments that name no command, where every one must be known.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/report.h"
#include "cli/tune_source.h"

using namespace melodi::cli;

namespace {

// The word the arguments give as the command: the first argument that is no option, unless an
// option before it asks for help; "" otherwise. The program's own options take no values, so
// the first other argument is the command.
std::string_view command_word(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return {};
    if (!arg.starts_with('-')) return arg;
  }
  return {};
}

// Whether the program's own options ask for its version, which needs no command set up.
bool asks_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") return true;
    if (!arg.starts_with('-') || arg == "-h" || arg == "--help") return false;
  }
  return false;
}

bool is_command(std::string_view word) {
  return std::any_of(kCommands.begin(), kCommands.end(),
                     [&](const CommandEntry& entry) { return entry.name == word; });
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
  std::cerr << "melodi: error: unknown command '" << word << "'";
  const auto nearest = std::min_element(
      kCommands.begin(), kCommands.end(), [&](const CommandEntry& a, const CommandEntry& b) {
        return edit_distance(word, a.name) < edit_distance(word, b.name);
      });
  const std::size_t distance = edit_distance(word, nearest->name);
  if (distance <= 2 && distance * 2 <= word.size()) {
    std::cerr << "; did you mean '" << nearest->name << "'?\n";
    return;
  }
  std::cerr << "; the commands are";
  for (const CommandEntry& entry : kCommands)
    std::cerr << (&entry == kCommands.begin() ? " " : ", ") << entry.name;
  std::cerr << "\n";
}

// Parses the arguments and runs the command they choose; its exit status.
int run(int argc, char** argv) {
  CLI::App app{
      "Decodes, checks and plays tunes written in the Melodi notation, through the control.",
      "melodi"};
  app.set_version_flag("--version", "melodi " MELODI_VERSION);
  Settings settings;
  app.add_flag("-q,--quiet", settings.quiet, "show no warnings");
  app.add_flag("-v,--verbose", settings.verbose, "show the control's outcome, also on success");
  app.require_subcommand(1);
  app.fallthrough();

  const std::string_view word = command_word(argc, argv);
  if (!word.empty() && !is_command(word)) {
    print_unknown_command(word);
    return kExitUsage;
  }
  std::vector<std::unique_ptr<Command>> commands;
  for (const CommandEntry& entry : kCommands) {
    if ((word.empty() && !asks_version(argc, argv)) || entry.name == word)
      commands.push_back(entry.make(app, settings));
  }

  std::vector<std::string> args = join_text_values(argc, argv);
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::cerr << "melodi: error: " << e.what() << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  for (const auto& command : commands) {
    if (command->chosen()) return finish_output(command->run());
  }
  return kExitUsage;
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
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "melodi: error: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "melodi: error: " << e.what() << "\n";
  }
  return kExitError;
}
