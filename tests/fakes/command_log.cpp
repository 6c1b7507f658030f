// The recording multimedia backend: each command is logged, then forwarded or answered.
#include "tests/fakes/command_log.h"

namespace melodi::mmsystem {
namespace {

// A null pointer becomes an empty text, since building a std::string from null is undefined.
std::string text_of(const char* s) {
  return s ? s : "";
}

// What the command's block carries in, copied so that the record outlives the block.
McCommand describe(win::MCIDEVICEID device, uint16_t command, uint32_t flags, void* parms) {
  McCommand call{device, command, flags, {}, {}, 0};
  if (parms == nullptr) return call;
  if (command == win::MCI_OPEN) {
    const auto* open = static_cast<const win::MCI_OPEN_PARMS*>(parms);
    // The flags tell which fields the caller filled in; a pointer whose flag is missing may hold
    // garbage, so it is not read.
    if (flags & win::MCI_OPEN_TYPE) call.device_type = text_of(open->lpstrDeviceType);
    if (flags & win::MCI_OPEN_ELEMENT) call.element = text_of(open->lpstrElementName);
  } else if (command == win::MCI_STATUS && (flags & win::MCI_STATUS_ITEM)) {
    call.item = static_cast<const win::MCI_STATUS_PARMS*>(parms)->dwItem;
  }
  return call;
}

} // namespace

win::MCIERROR CommandLog::send_command(win::MCIDEVICEID device, uint16_t command, uint32_t flags,
                                       void* parms) {
  // Recorded ahead of the fault check, so a command that is made to fail still appears in the
  // list, and ahead of forwarding, so the record shows the block as the caller passed it.
  commands.push_back(describe(device, command, flags, parms));
  if (command_fault.fails()) return fail_error;
  if (target_) return target_->send_command(device, command, flags, parms);
  return answer(command, flags, parms);
}

win::MCIERROR CommandLog::answer(uint16_t command, uint32_t flags, void* parms) {
  if (command == win::MCI_OPEN && parms) {
    // The counter only grows: open, close, open gives 1 and then 2, so a closed device's ID does
    // not come back at once.
    static_cast<win::MCI_OPEN_PARMS*>(parms)->wDeviceID = ++last_device_;
  } else if (command == win::MCI_STATUS && parms && (flags & win::MCI_STATUS_ITEM)) {
    auto* status = static_cast<win::MCI_STATUS_PARMS*>(parms);
    // For other items dwReturn keeps what the caller put there, though the result is still 0.
    if (status->dwItem == win::MCI_STATUS_MODE) status->dwReturn = mode;
  }
  return 0;
}

uint16_t CommandLog::midi_out_devices() {
  return target_ ? target_->midi_out_devices() : devices;
}

std::string CommandLog::error_reason(uint16_t error) {
  return target_ ? target_->error_reason(error) : std::string();
}

} // namespace melodi::mmsystem
