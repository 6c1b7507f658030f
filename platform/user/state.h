// platform/user/state: the window system's working state, one set for the process, shared by
// the files of this folder and by nothing outside it.
//
// Offers, in namespace melodi::user::detail:
//   WindowClass, Window, Timer, Posted   the records of registered classes, live windows,
//                                        running timers and queued messages
//   Dialog, Template                     a running modal dialog; a module's dialog template
//   state()                              the one State; lives for the program
//   find_window(hwnd)                    the live window hwnd names, or nullptr
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"

namespace melodi::user::detail {

struct WindowClass {
  std::string name;
  win::ATOM atom;
  win::WNDPROC proc;
  win::HINSTANCE instance;
};

struct Window {
  win::ATOM atom; // the class it was created from
  win::WNDPROC proc;
  win::HWND parent;
  win::DWORD style;
  std::string text;
  bool visible = false;
  bool destroying = false; // between WM_DESTROY and WM_NCDESTROY
};

struct Timer {
  win::HWND hwnd;
  win::UINT id;
  win::TIMERPROC proc; // nullptr: WM_TIMER goes to the window
  std::chrono::milliseconds period;
  std::chrono::milliseconds due; // on the installed clock
};

struct Posted {
  uint64_t serial; // the order of posting
  win::HWND hwnd;
  win::UINT msg;
  win::WPARAM wparam;
  win::LPARAM lparam;
};

struct Dialog {
  win::HWND hwnd;
  win::DLGPROC proc;
  bool ended = false;
  int16_t result = 0;
};

struct Template {
  win::HINSTANCE module;
  std::string name;
  DialogTemplate tmpl;
};

struct State {
  std::vector<WindowClass> classes;
  win::ATOM last_atom = 0xC000;
  std::map<win::HWND, Window> windows;
  win::HWND last_hwnd = 0;
  win::HWND active = 0;
  std::deque<Posted> queue;
  uint64_t last_serial = 0;
  std::vector<Timer> timers;
  std::vector<Dialog> dialogs; // innermost last
  std::vector<Template> templates;
};

State& state();
Window* find_window(win::HWND hwnd);

} // namespace melodi::user::detail
