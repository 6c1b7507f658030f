// melodi: the command line. Parses the arguments and runs the one command they choose.
#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/tune_source.h"

using namespace melodi::cli;

int main(int argc, char** argv) {
  CLI::App app{
      "Decodes, checks and plays tunes written in the Melodi notation, through the control.",
      "melodi"};
  app.set_version_flag("--version", "melodi " MELODI_VERSION);
  Settings settings;
  app.add_flag("-q,--quiet", settings.quiet, "show no warnings");
  app.require_subcommand(1);
  app.fallthrough();

  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(make_decode_command(app, settings));
  commands.push_back(make_check_command(app, settings));
  commands.push_back(make_midi_command(app, settings));
  add_play_commands(app, settings, commands);
  add_design_commands(app, commands);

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
    if (command->chosen()) return command->run();
  }
  return kExitUsage;
}
