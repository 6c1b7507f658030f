// WinHelp on a plain-text file of topics: the file is read and searched at every call, so
// an edited file is seen at once and nothing is held between calls.
#include "platform/user/help.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>

namespace melodi::user {
namespace {

constexpr std::string_view kHeader = "@topic ";

class StdoutViewer final : public HelpViewer {
public:
  void show(const HelpTopic& topic) override {
    std::printf("%s\n\n%s\n", topic.title.c_str(), topic.body.c_str());
    std::fflush(stdout);
  }
};

StdoutViewer stdout_viewer;
constinit BackendSlot<HelpViewer> viewer_slot(stdout_viewer);

std::vector<std::filesystem::path>& folders() {
  static std::vector<std::filesystem::path> list{".", "docs"};
  return list;
}

// The file a help file name stands for: itself when it names a folder, else the first folder
// that holds it; nullopt when there is none.
std::optional<std::filesystem::path> locate(const std::filesystem::path& name) {
  std::error_code ec;
  if (name.has_parent_path())
    return std::filesystem::is_regular_file(name, ec) ? std::optional(name) : std::nullopt;
  for (const auto& folder : folders()) {
    std::filesystem::path candidate = folder / name;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

void trim_blank_lines(std::string& body) {
  std::size_t first = body.find_first_not_of(" \t\n");
  if (first == std::string::npos) {
    body.clear();
    return;
  }
  std::size_t line_start = body.rfind('\n', first);
  body.erase(0, line_start == std::string::npos ? 0 : line_start + 1);
  body.erase(body.find_last_not_of(" \t\n") + 1);
}

// Reads "NUMBER TITLE" after a header's tag; false when NUMBER is not a decimal context number.
bool parse_header(std::string_view rest, uint32_t& context, std::string& title) {
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), context);
  if (ec != std::errc() || end == rest.data()) return false;
  std::string_view after(end, static_cast<std::size_t>(rest.data() + rest.size() - end));
  if (!after.empty() && after.front() != ' ') return false;
  std::size_t start = after.find_first_not_of(' ');
  title = start == std::string_view::npos ? "" : std::string(after.substr(start));
  return true;
}

// Every topic of a topics file's text, in order; on a malformed file sets error instead.
std::vector<HelpTopic> parse_topics(std::istream& in, std::string& error) {
  std::vector<HelpTopic> topics;
  std::set<uint32_t> seen;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with(kHeader)) {
      if (!topics.empty()) topics.back().body += line + "\n";
      continue;
    }
    HelpTopic topic;
    if (!parse_header(std::string_view(line).substr(kHeader.size()), topic.context, topic.title) ||
        !seen.insert(topic.context).second) {
      error =
          "line " + std::to_string(number) + ": a topic header needs a context number of its own";
      return {};
    }
    topics.push_back(std::move(topic));
  }
  for (HelpTopic& topic : topics)
    trim_blank_lines(topic.body);
  return topics;
}

// Shows topic context of the named file; on failure returns what went wrong.
std::optional<std::string> show_topic(const char* file, uint32_t context) {
  std::string error;
  const std::vector<HelpTopic> topics = read_help_topics(file, error);
  if (!error.empty()) return error;
  const auto topic = std::find_if(topics.begin(), topics.end(),
                                  [&](const HelpTopic& t) { return t.context == context; });
  if (topic == topics.end())
    return std::string("The help file ") + file + " has no topic " + std::to_string(context) + ".";
  viewer_slot.get().show(*topic);
  return std::nullopt;
}

} // namespace

HelpViewer* install_help_viewer(HelpViewer* next) {
  return viewer_slot.install(next);
}

void set_help_folders(std::vector<std::filesystem::path> list) {
  folders() = std::move(list);
}

std::vector<HelpTopic> read_help_topics(const std::string& file, std::string& error) {
  const auto failed = [&](std::string why) {
    error = std::move(why);
    return std::vector<HelpTopic>();
  };
  error.clear();
  std::optional<std::filesystem::path> path = locate(file);
  if (!path) return failed("Cannot find the help file " + file + ".");
  std::ifstream in(*path, std::ios::binary);
  if (!in) return failed("Cannot read the help file " + file + ".");
  std::vector<HelpTopic> topics = parse_topics(in, error);
  if (!error.empty()) return failed("The help file " + file + " is damaged: " + error + ".");
  if (in.bad()) return failed("Cannot read the help file " + file + ".");
  return topics;
}

} // namespace melodi::user

namespace win {

// Out of memory, 0 and no exception into the control that called it.
BOOL WinHelp(HWND hwnd, const char* lpszHelpFile, UINT fuCommand, DWORD dwData) try {
  if (fuCommand == HELP_QUIT) return 1;
  if (fuCommand != HELP_CONTEXT || lpszHelpFile == nullptr) return 0;
  std::optional<std::string> failure = melodi::user::show_topic(lpszHelpFile, dwData);
  if (!failure) return 1;
  MessageBox(hwnd, failure->c_str(), "Help", MB_OK);
  return 0;
} catch (...) {
  return 0;
}

} // namespace win
