// cli/control_host: the host side of the command line. The control library and its help file are
// found beside the program, so an installed copy and a build folder work alike.
#include "cli/control_host.h"

#include <new>
#include <system_error>
#include <vector>

#include "platform/user/help.h"
#include "platform/user/queue.h"

namespace melodi::cli {
namespace {

constexpr const char* kControlFile = "MELODI$.VBX";
constexpr std::string_view kClassName = "MELODI$";

} // namespace

// The running program does not move: its folder is looked up once a process.
std::filesystem::path program_folder() {
  static const std::filesystem::path folder = [] {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
  }();
  return folder;
}

// A build folder holds the control beside the program; anywhere else the program is installed,
// in PREFIX/bin, with the control in PREFIX/lib/melodi and the rest in PREFIX/share/melodi.
bool runs_from_build() {
  static const bool from_build = [] {
    std::error_code ignored;
    return std::filesystem::exists(program_folder() / kControlFile, ignored);
  }();
  return from_build;
}

std::filesystem::path control_library() {
  return runs_from_build() ? program_folder() / kControlFile
                           : program_folder().parent_path() / "lib/melodi" / kControlFile;
}

std::filesystem::path data_folder() {
  return runs_from_build() ? program_folder() : program_folder().parent_path() / "share/melodi";
}

nlohmann::ordered_json outcome_json(const std::string& file, const Outcome& outcome,
                                    nlohmann::ordered_json tracks) {
  return {{"file", file},
          {"error", outcome.error},
          {"error_message", outcome.error_message},
          {"info_code", outcome.info_code},
          {"info_message", outcome.info_message},
          {"info_offset", outcome.info_offset},
          {"tracks", std::move(tracks)}};
}

nlohmann::ordered_json with_output(nlohmann::ordered_json object, const std::string& output) {
  object["output"] = output.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(output);
  return object;
}

std::string outcome_text(const Outcome& outcome) {
  return "Error: " + std::to_string(outcome.error) + " " + outcome.error_message + "\n" +
         "InfoCode: " + std::to_string(outcome.info_code) + " " + outcome.info_message + "\n" +
         "InfoOffset: " + std::to_string(outcome.info_offset) + "\n";
}

nlohmann::ordered_json input_error_json(const std::string& file, const std::string& message,
                                        nlohmann::ordered_json tracks) {
  return with_output(outcome_json(file, {kInputError, message, 0, "", 0}, std::move(tracks)), "");
}

ControlHost::ControlHost(int16_t mode) : host_(mode) {
  user::set_help_folders({data_folder()});
  const std::string library = control_library().string();
  vbhost::Status status = host_.load(library);
  ready_ = status == vbhost::Status::ok;
  if (!ready_) error_ = library + ": " + vbhost::describe(status) + ": " + host_.last_error();
}

Control::Control(ControlHost& host)
    : host_(host.host()), refused_strings_(host_.strings().refused()) {
  if (!host.ready()) {
    error_ = host.error();
    return;
  }
  vbhost::Status status = host_.create(kClassName, &instance_);
  if (status != vbhost::Status::ok) {
    error_ = std::string("the control could not be made: ") + vbhost::describe(status);
    instance_ = nullptr;
    return;
  }
  (void)host_.on_event(instance_, "Done",
                       [this](vb::HCTL, std::string_view, const std::vector<int32_t>& args) {
                         done_code_ = args.empty() ? 0 : args.front();
                       });
}

Control::~Control() {
  if (instance_ != nullptr) host_.destroy(instance_);
}

bool Control::set(std::string_view name, const vbhost::Value& value) {
  vbhost::Status status = host_.set(instance_, name, value);
  fail_if_out_of_memory(status);
  if (status == vbhost::Status::ok) return true;
  error_ = std::string(name) + ": " + vbhost::describe(status);
  return false;
}

bool Control::set_text(std::string_view text) {
  return set("Text", std::string(text.substr(0, text.find('\0'))));
}

Outcome Control::command(std::string_view word) {
  done_code_ = 0;
  if (!set("Command", std::string(word))) return {};
  return outcome();
}

Outcome Control::outcome() {
  Outcome o;
  o.error = static_cast<int16_t>(number("Error"));
  o.error_message = text("ErrorMessage");
  o.info_code = static_cast<int16_t>(number("InfoCode"));
  o.info_message = text("InfoMessage");
  o.info_offset = static_cast<int16_t>(number("InfoOffset"));
  return o;
}

std::string Control::text(std::string_view name) {
  vbhost::Value value;
  vbhost::Status status = host_.get(instance_, name, &value);
  fail_if_out_of_memory(status);
  if (status != vbhost::Status::ok) return {};
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr ? *text : std::string();
}

int32_t Control::number(std::string_view name) {
  vbhost::Value value;
  vbhost::Status status = host_.get(instance_, name, &value);
  fail_if_out_of_memory(status);
  if (status != vbhost::Status::ok) return 0;
  const auto* number = std::get_if<int32_t>(&value);
  return number != nullptr ? *number : 0;
}

// Memory that ran out in a host call (which says so, or the control answers ERR_OUTOFMEMORY),
// or in a string the control asked for and went on without, ends the command as any allocation
// of the program's own would: what the control reports would not be whole.
void Control::fail_if_out_of_memory(vbhost::Status status) const {
  const bool refused =
      status == vbhost::Status::refused && host_.last_result() == vb::ERR_OUTOFMEMORY;
  if (status == vbhost::Status::out_of_memory || refused ||
      host_.strings().refused() != refused_strings_)
    throw std::bad_alloc();
}

void Control::run_until_done(const std::function<bool()>& stop) {
  (void)user::run_until([&] { return done_code_ != 0 || stop(); });
}

} // namespace melodi::cli
