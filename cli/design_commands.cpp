// cli/design_commands: "melodi about" and "melodi help", the control's design-time services.
// The About box runs as the (About) property's popup on an instance made at design time, drawn
// as text by the platform's dialog driver. Help on the control, its properties and its event is
// the control's to give: it is asked, and the viewer installed here prints the topic it opens.
// Every other topic of the help file (the notation's among them) is found there by number or by
// name and printed the same way.
#include <strings.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/streams.h"
#include "platform/user/help.h"

namespace melodi::cli {
namespace {

// Prints a topic on standard output: its title, underlined, then its body.
class PrintingViewer final : public user::HelpViewer {
public:
  void show(const user::HelpTopic& topic) override {
    stdout_stream() << topic.title << "\n"
                    << std::string(topic.title.size(), '=') << "\n\n"
                    << topic.body << "\n";
    shown = true;
  }
  bool shown = false;
};

class AboutCommand final : public Command {
public:
  std::string take(OptionId, const char*) override { return {}; } // it has none

  int run() override {
    ControlHost session(vb::MODE_DESIGN);
    Control control(session);
    if (!control.ready()) {
      stderr_stream() << "melodi: error: " << control.error() << "\n";
      return kExitError;
    }
    vbhost::Status status = session.host().open_popup(control.instance(), "(About)");
    if (status == vbhost::Status::ok) return kExitSuccess;
    stderr_stream() << "melodi: error: the About box could not be shown: "
                    << vbhost::describe(status) << "\n";
    return kExitError;
  }
};

// The properties and the event the control gives help on, by the names it knows them by.
constexpr std::array<std::string_view, 6> kControlTopics{"Text",     "(About)", "DeviceType",
                                                         "FileName", "Wait",    "Done"};
constexpr const char* kHelpFile = "melodi$.hlp";

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The short name a topic of the file goes by: its title's first word, after a leading "The".
std::string_view key_word(std::string_view title) {
  if (title.size() > 4 && same_text(title.substr(0, 4), "the ")) title.remove_prefix(4);
  return title.substr(0, title.find(' '));
}

// The topic of the file that topic names, by context number, title or key word; null when
// none has that name.
const user::HelpTopic* find_topic(const std::vector<user::HelpTopic>& topics,
                                  std::string_view topic) {
  uint32_t number = 0;
  const auto [end, ec] = std::from_chars(topic.data(), topic.data() + topic.size(), number);
  const bool numeric = ec == std::errc() && end == topic.data() + topic.size();
  for (const user::HelpTopic& t : topics) {
    if (numeric ? t.context == number
                : same_text(t.title, topic) || same_text(key_word(t.title), topic))
      return &t;
  }
  return nullptr;
}

// What there is to ask for, with the topic that was not found: a usage error.
void print_unknown_topic(std::string_view topic, const std::vector<user::HelpTopic>& topics) {
  stderr_stream() << "melodi: error: no help topic '" << topic
                  << "'; the topics, by name or by number:\n";
  for (const user::HelpTopic& t : topics) {
    const std::string_view name = key_word(t.title);
    stderr_stream() << "  " << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ')
                    << t.context << "  " << t.title << "\n";
  }
  stderr_stream() << "and the control's properties and event:";
  for (std::size_t n = 0; n < kControlTopics.size(); ++n)
    stderr_stream() << (n == 0 ? " " : ", ") << kControlTopics[n];
  stderr_stream() << "\n";
}

class HelpCommand final : public Command {
public:
  std::string take(OptionId, const char*) override { return {}; } // it has none

  std::string take_argument(const char* argument) override {
    if (topic_given_) return OptionTaker::take_argument(argument);
    topic_ = argument;
    topic_given_ = true;
    return {};
  }

  int run() override {
    PrintingViewer viewer;
    user::HelpViewerInstallation installed(viewer);
    const auto named = std::find_if(kControlTopics.begin(), kControlTopics.end(),
                                    [&](std::string_view name) { return same_text(name, topic_); });
    if (topic_.empty() || named != kControlTopics.end())
      return ask_control(topic_.empty() ? "" : *named, viewer);
    return show_from_file(viewer);
  }

private:
  // The control's own help on the control, one of its properties or its event.
  static int ask_control(std::string_view topic, PrintingViewer& viewer) {
    ControlHost session;
    Control control(session);
    const bool asked =
        control.ready() && session.host().help(control.instance(), topic) == vbhost::Status::ok;
    if (!control.ready()) stderr_stream() << "melodi: error: " << control.error() << "\n";
    if (asked && !viewer.shown) stderr_stream() << "melodi: error: the help topic was not found\n";
    return viewer.shown ? kExitSuccess : kExitError;
  }

  // A topic of the help file (cli/control_host: data_folder), by number or by name.
  int show_from_file(PrintingViewer& viewer) const {
    std::string error;
    const std::vector<user::HelpTopic> topics =
        user::read_help_topics((data_folder() / kHelpFile).string(), error);
    if (!error.empty()) {
      stderr_stream() << "melodi: error: " << error << "\n";
      return kExitError;
    }
    const user::HelpTopic* topic = find_topic(topics, topic_);
    if (topic == nullptr) {
      print_unknown_topic(topic_, topics);
      return kExitUsage;
    }
    viewer.show(*topic);
    return kExitSuccess;
  }

  std::string topic_; // "": the control's own
  bool topic_given_ = false;
};

std::unique_ptr<Command> make_about(const Settings&) {
  return std::make_unique<AboutCommand>();
}
std::unique_ptr<Command> make_help(const Settings&) {
  return std::make_unique<HelpCommand>();
}

} // namespace

const CommandEntry kAboutCommand{
    "about",   "show the About box; Enter or Escape closes it", nullptr, false, nullptr, {},
    make_about};

const CommandEntry kHelpCommand{
    "help",
    "show a help topic: the control's, a property's, the event's or the notation's",
    "TOPIC",
    false,
    "by name or number, such as Text, (About), notation or 1100; an unknown one lists them all; "
    "without one, the control's",
    {},
    make_help};

} // namespace melodi::cli
