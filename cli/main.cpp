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

// The command the arguments name: the first argument that is no option, if it is a command's
// name and no option before it asks for help; "" otherwise. The program's own options take
// no values, so the first other argument is the command.
std::string_view command_name(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return {};
    if (arg.starts_with('-')) continue;
    for (const CommandEntry& entry : kCommands) {
      if (entry.name == arg) return entry.name;
    }
    return {};
  }
  return {};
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

  std::vector<std::unique_ptr<Command>> commands;
  const std::string_view named = command_name(argc, argv);
  for (const CommandEntry& entry : kCommands) {
    if (named.empty() || entry.name == named) commands.push_back(entry.make(app, settings));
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
