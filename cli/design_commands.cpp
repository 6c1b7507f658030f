// cli/design_commands: "melodi about" and "melodi help", the control's design-time services.
// The About box runs as the (About) property's popup on an instance made at design time, drawn
// as text by the platform's dialog driver; help asks the control for a topic, which the viewer
// installed here prints.
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/session.h"
#include "platform/user/help.h"

namespace melodi::cli {
namespace {

// Prints a topic on standard output: its title, underlined, then its body.
class PrintingViewer final : public user::HelpViewer {
public:
  void show(const user::HelpTopic& topic) override {
    std::cout << topic.title << "\n"
              << std::string(topic.title.size(), '=') << "\n\n"
              << topic.body << "\n";
    shown = true;
  }
  bool shown = false;
};

class AboutCommand final : public Command {
public:
  explicit AboutCommand(CLI::App& app)
      : command_(app.add_subcommand("about", "show the About box; Enter or Escape closes it")) {}

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    Session session(vb::MODE_DESIGN);
    Control control(session);
    if (!control.ready()) {
      std::cerr << "melodi: error: " << control.error() << "\n";
      return kExitError;
    }
    vbhost::Status status = session.host().open_popup(control.instance(), "(About)");
    if (status == vbhost::Status::ok) return kExitSuccess;
    std::cerr << "melodi: error: the About box could not be shown: " << vbhost::describe(status)
              << "\n";
    return kExitError;
  }

private:
  CLI::App* command_;
};

class HelpCommand final : public Command {
public:
  explicit HelpCommand(CLI::App& app)
      : command_(app.add_subcommand("help", "show the help topic of a property, the event or "
                                            "the control")) {
    command_->add_option("topic", topic_, "the topic; without one, the control's")
        ->check(CLI::IsMember({"Text", "(About)", "DeviceType", "FileName", "Wait", "Done"},
                              CLI::ignore_case));
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    PrintingViewer viewer;
    user::HelpViewerInstallation installed(viewer);
    Session session;
    Control control(session);
    const bool asked =
        control.ready() && session.host().help(control.instance(), topic_) == vbhost::Status::ok;
    if (!control.ready()) std::cerr << "melodi: error: " << control.error() << "\n";
    if (asked && !viewer.shown) std::cerr << "melodi: error: the help topic was not found\n";
    return viewer.shown ? kExitSuccess : kExitError;
  }

private:
  CLI::App* command_;
  std::string topic_;
};

} // namespace

std::unique_ptr<Command> make_about_command(CLI::App& app, const Settings&) {
  return std::make_unique<AboutCommand>(app);
}

std::unique_ptr<Command> make_help_command(CLI::App& app, const Settings&) {
  return std::make_unique<HelpCommand>(app);
}

} // namespace melodi::cli
