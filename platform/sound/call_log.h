// platform/sound/call_log: a sound-driver backend that records every call, in order.
//
// Offers, in namespace melodi::sound:
//   SoundCall          one call: the driver function's name and its arguments, and how many
//                      times it was made in a row (status polls only; every other call is one)
//   to_json(call)      the call as one JSON array, e.g. ["SetVoiceAccent",1,120,255,0,0]; a
//                      repeated poll ends with the count: ["GetThresholdStatus",{"times":250}]
//   CallLog(target)    records each call, then forwards it to target and returns its result;
//                      with target null (the test fake) answers from `answers` instead
//   CallLog::calls     the calls recorded so far; a run of identical GetThresholdStatus polls
//                      is one entry, so that the log grows with the tune, not with the time a
//                      waiting play polls
//   CallLog::answers   what the fake returns: OpenSound, GetThresholdStatus (every other call
//                      returns 0)
//   CallLog::call_fault    fault switch (platform/fault_switch.h) over the calls that return a
//                      result: the call it picks is recorded, not carried out, and returns
//                      fail_result
// Not thread-safe: the system calls the driver from one thread.
#pragma once

#include <string>
#include <vector>

#include "platform/fault_switch.h"
#include "platform/sound/sound.h"

namespace melodi::sound {

struct SoundCall {
  std::string name;
  std::vector<int> args;
  long times = 1;
  bool operator==(const SoundCall&) const = default;
};

std::string to_json(const SoundCall& call);

class CallLog final : public Backend {
public:
  explicit CallLog(Backend* target = nullptr) : target_(target) {}

  int16_t open_sound() override;
  void close_sound() override;
  int16_t set_voice_queue_size(int16_t voice, int16_t bytes) override;
  int16_t set_voice_accent(int16_t voice, int16_t tempo, int16_t volume, int16_t mode,
                           int16_t pitch) override;
  int16_t set_voice_note(int16_t voice, int16_t note, int16_t length, int16_t dots) override;
  int16_t set_voice_threshold(int16_t voice, int16_t notes) override;
  int16_t start_sound() override;
  int16_t stop_sound() override;
  int16_t get_threshold_status() override;

  struct Answers {
    int16_t open_sound = 1;
    int16_t get_threshold_status = 0;
  };

  std::vector<SoundCall> calls;
  Answers answers;
  FaultSwitch call_fault;
  int16_t fail_result = kUnavailable;

private:
  void record(const char* name, std::vector<int> args);
  void record_poll();

  Backend* target_;
};

} // namespace melodi::sound
