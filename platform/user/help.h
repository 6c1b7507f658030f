// platform/user/help: help topics shown by context number from a file of topics.
//
// Offers, in namespace win (the names, values and argument order the system uses):
//   HELP_CONTEXT, HELP_QUIT         WinHelp commands (1, 2)
//   WinHelp(hwnd, file, command, data)
//                                   HELP_CONTEXT shows topic number data of the topics file
//                                   file; HELP_QUIT has no help window to close. Nonzero on
//                                   success; 0 when command is another, file is null, or the
//                                   file cannot be found or read, is malformed, or has no such
//                                   topic, each failure also told in a message box
// and, in namespace melodi::user:
//   HelpTopic                       a topic: context number, title, body text
//   HelpViewer                      where WinHelp shows a topic
//   install_help_viewer(viewer)     installs viewer (nullptr: the default, which writes the
//                                   title, a blank line and the body to standard output);
//                                   returns the viewer it replaces (never null)
//   HelpViewerInstallation          installs a viewer for the lifetime of the object
//   set_help_folders(folders)       where WinHelp looks for a file named without a folder, in
//                                   order; until set: the working folder, then "docs"
//   read_help_topics(file, error)   every topic of the topics file file, found as WinHelp finds
//                                   it, in the file's order; none, with the reason WinHelp would
//                                   show in error, when the file cannot be found or read or is
//                                   malformed (error is "" otherwise)
// A topics file is text. Lines before the first topic are a preamble and are not shown. Each
// topic begins with a header line "@topic NUMBER TITLE" (NUMBER a decimal context number that
// no other topic has) and runs to the next header or the end; blank lines at either end of a
// body are dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/scoped_install.h"
#include "platform/user/window.h"

namespace win {

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;

BOOL WinHelp(HWND hwnd, const char* lpszHelpFile, UINT fuCommand, DWORD dwData);

} // namespace win

namespace melodi::user {

struct HelpTopic {
  uint32_t context;
  std::string title;
  std::string body;
};

class HelpViewer {
public:
  virtual ~HelpViewer() = default;
  virtual void show(const HelpTopic& topic) = 0;
};

HelpViewer* install_help_viewer(HelpViewer* viewer);
using HelpViewerInstallation = ScopedInstall<HelpViewer, install_help_viewer>;
void set_help_folders(std::vector<std::filesystem::path> folders);
std::vector<HelpTopic> read_help_topics(const std::string& file, std::string& error);

} // namespace melodi::user
