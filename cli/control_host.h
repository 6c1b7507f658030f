// cli/control_host: the control library loaded from where the program finds it, and its
// instances.
//
// Offers, in namespace melodi::cli:
//   program_folder()          the folder that holds the running program
//   control_library()         the control library: beside the program in a build folder, else
//                             PREFIX/lib/melodi/MELODI$.VBX for a program in PREFIX/bin
//   data_folder()             the folder of the help file and the page (web/): the program's
//                             in a build folder, else PREFIX/share/melodi
//   Outcome                   the control's Error, ErrorMessage, InfoCode, InfoMessage and
//                             InfoOffset, as read after a command or a Text change
//   outcome_json(file, outcome, tracks)
//                             the JSON object of every command's --json: "file" (the tune's
//                             name), those five, then "tracks" (cli/problems: tracks_json)
//   with_output(object, output)
//                             object with "output", the file written ("-": standard output),
//                             null when nothing was
//   outcome_text(outcome)     those five as three lines of text: Error, InfoCode, InfoOffset
//   kInputError               -1, the error of a tune that never reached the control (a file
//                             that cannot be read, a text longer than Text holds, a tune that
//                             --strict refuses)
//   input_error_json(file, message, tracks)
//                             the JSON object of such a tune: error kInputError and message as
//                             error_message; tracks, when not given, empty; output null
//   ControlHost(mode)         a host in mode (vb::MODE_RUN or vb::MODE_DESIGN) with the control
//                             library loaded; ready() tells whether that worked, else error()
//                             says why. Only one ControlHost lives at a time
//   Control(host)             a new instance of the control in host, which outlives it;
//                             ready() and error() as for the host
//   set(name, value)          sets a property; false, with the reason in error(), when refused
//   set_text(text)            sets Text to text up to its first NUL
//   command(word)             sets Command; the outcome read back after it
//   outcome()                 the outcome properties as they read now
//   text(name)                a string property; "" when it cannot be read
//   done_code()               NotifyCode of the last Done event; 0 while none has fired
//   run_until_done(stop)      runs the message loop until Done fires, stop() holds or nothing
//                             is left to deliver; stop is checked before every step
//   instance()                the instance itself
// A property set or read during which memory runs out, in the host or in the control, throws
// std::bad_alloc, as the program's own allocations do: the program ends it at its top.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/vbhost/host.h"

namespace melodi::cli {

std::filesystem::path program_folder();
std::filesystem::path control_library();
std::filesystem::path data_folder();

struct Outcome {
  int16_t error = 0;
  std::string error_message;
  int16_t info_code = 0;
  std::string info_message;
  int16_t info_offset = 0;
};

nlohmann::ordered_json outcome_json(const std::string& file, const Outcome& outcome,
                                    nlohmann::ordered_json tracks);
nlohmann::ordered_json with_output(nlohmann::ordered_json object, const std::string& output);
std::string outcome_text(const Outcome& outcome);

inline constexpr int16_t kInputError = -1;
nlohmann::ordered_json
input_error_json(const std::string& file, const std::string& message,
                 nlohmann::ordered_json tracks = nlohmann::ordered_json::array());

class ControlHost {
public:
  explicit ControlHost(int16_t mode = vb::MODE_RUN);
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  vbhost::Host& host() { return host_; }

private:
  vbhost::Host host_;
  bool ready_ = false;
  std::string error_;
};

class Control {
public:
  explicit Control(ControlHost& host);
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  bool ready() const { return instance_ != nullptr; }
  const std::string& error() const { return error_; }

  bool set(std::string_view name, const vbhost::Value& value);
  bool set_text(std::string_view text);
  Outcome command(std::string_view word);
  Outcome outcome();
  std::string text(std::string_view name);
  int32_t done_code() const { return done_code_; }
  void run_until_done(const std::function<bool()>& stop);

  vb::HCTL instance() const { return instance_; }

private:
  int32_t number(std::string_view name);
  void fail_if_out_of_memory(vbhost::Status status) const;

  vbhost::Host& host_;
  int refused_strings_; // the host's refused string creations before this instance
  vb::HCTL instance_ = nullptr;
  int32_t done_code_ = 0;
  std::string error_;
};

} // namespace melodi::cli
