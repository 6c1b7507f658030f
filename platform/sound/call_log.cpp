// The recording backend: each call is logged, then forwarded or answered by the fake.
#include "platform/sound/call_log.h"

namespace melodi::sound {

// A comma goes before each argument, not after, so a call without arguments needs no special case:
// StartSound gives ["StartSound"].
std::string to_json(const SoundCall& call) {
  std::string out = "[\"" + call.name + "\"";
  for (int arg : call.args)
    out += "," + std::to_string(arg);
  if (call.times != 1) out += ",{\"times\":" + std::to_string(call.times) + "}";
  return out + "]";
}

void CallLog::record(const char* name, std::vector<int> args) {
  calls.push_back({name, std::move(args)});
}

// Only the last entry can grow, which keeps the order of calls: poll, poll, StopSound, poll leaves
// three entries, with times 2, 1 and 1.
void CallLog::record_poll() {
  // The empty test must come first, as back() on an empty vector is undefined.
  if (!calls.empty() && calls.back().name == "GetThresholdStatus") {
    ++calls.back().times;
    return;
  }
  record("GetThresholdStatus", {});
}

int16_t CallLog::open_sound() {
  record("OpenSound", {});
  // Asked after the call is recorded and before the target is reached, so a failed call shows in
  // the log but the target never sees it.
  if (call_fault.fails()) return fail_result;
  return target_ ? target_->open_sound() : answers.open_sound;
}

// With no result to return, a close does not consult call_fault and reaches the target whenever
// there is one.
void CallLog::close_sound() {
  record("CloseSound", {});
  if (target_) target_->close_sound();
}

int16_t CallLog::set_voice_queue_size(int16_t voice, int16_t bytes) {
  record("SetVoiceQueueSize", {voice, bytes});
  if (call_fault.fails()) return fail_result;
  // The fake's success here is fixed at kOk; answers has no field for it.
  return target_ ? target_->set_voice_queue_size(voice, bytes) : kOk;
}

int16_t CallLog::set_voice_accent(int16_t voice, int16_t tempo, int16_t volume, int16_t mode,
                                  int16_t pitch) {
  record("SetVoiceAccent", {voice, tempo, volume, mode, pitch});
  if (call_fault.fails()) return fail_result;
  return target_ ? target_->set_voice_accent(voice, tempo, volume, mode, pitch) : kOk;
}

int16_t CallLog::set_voice_note(int16_t voice, int16_t note, int16_t length, int16_t dots) {
  record("SetVoiceNote", {voice, note, length, dots});
  if (call_fault.fails()) return fail_result;
  return target_ ? target_->set_voice_note(voice, note, length, dots) : kOk;
}

int16_t CallLog::set_voice_threshold(int16_t voice, int16_t notes) {
  record("SetVoiceThreshold", {voice, notes});
  if (call_fault.fails()) return fail_result;
  return target_ ? target_->set_voice_threshold(voice, notes) : kOk;
}

int16_t CallLog::start_sound() {
  record("StartSound", {});
  if (call_fault.fails()) return fail_result;
  return target_ ? target_->start_sound() : kOk;
}

int16_t CallLog::stop_sound() {
  record("StopSound", {});
  if (call_fault.fails()) return fail_result;
  return target_ ? target_->stop_sound() : kOk;
}

int16_t CallLog::get_threshold_status() {
  record_poll();
  // A failed poll has already been counted, so it merges into the run like one that succeeded.
  if (call_fault.fails()) return fail_result;
  return target_ ? target_->get_threshold_status() : answers.get_threshold_status;
}

} // namespace melodi::sound
