// tests/fakes/command_log: a multimedia backend that records every command, in order.
//
// Offers, in namespace melodi::mmsystem:
//   McCommand          one command: device ID, command, flags and what its block carried in
//                      (device type and element of an open, item of a status)
//   CommandLog(target) records each command, then forwards it to target and returns its result;
//                      with target null (the test fake) answers by itself: an open gives device
//                      ID 1, 2, ...; a status of the mode gives `mode`; every other command 0.
//                      The reason of an error is target's (none without target)
//   CommandLog::commands     the commands recorded so far
//   CommandLog::command_fault    fault switch (platform/fault_switch.h): the command it picks
//                            is not carried out and returns fail_error
//   CommandLog::mode         the mode a status reports (MCI_MODE_PLAY or MCI_MODE_STOP)
//   CommandLog::devices      what midiOutGetNumDevs reports when there is no target
// Not thread-safe: the system sends commands from one thread.
#pragma once

#include <string>
#include <vector>

#include "platform/fault_switch.h"
#include "platform/mmsystem/mmsystem.h"

namespace melodi::mmsystem {

struct McCommand {
  win::MCIDEVICEID device = 0;
  uint16_t command = 0;
  uint32_t flags = 0;
  std::string device_type; // open only
  std::string element;     // open only
  uint32_t item = 0;       // status only
  bool operator==(const McCommand&) const = default;
};

class CommandLog final : public Backend {
public:
  explicit CommandLog(Backend* target = nullptr) : target_(target) {}

  win::MCIERROR send_command(win::MCIDEVICEID device, uint16_t command, uint32_t flags,
                             void* parms) override;
  uint16_t midi_out_devices() override;
  std::string error_reason(uint16_t error) override;

  std::vector<McCommand> commands;
  FaultSwitch command_fault;
  win::MCIERROR fail_error = kErrNotInstalled;
  uint32_t mode = win::MCI_MODE_STOP;
  uint16_t devices = 1;

private:
  win::MCIERROR answer(uint16_t command, uint32_t flags, void* parms);

  Backend* target_;
  win::MCIDEVICEID last_device_ = 0;
};

} // namespace melodi::mmsystem
