// A small model of the control's states (Mode, Error, Wait, DeviceType and Done), run against
// the control on random sequences of property sets and timer ticks. A divergence fails with
// the shortest sequence that still shows it.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/control/control_host.h"

namespace melodi::test {
namespace {

// Every operation is done twice: apply() performs it on the real instance and step() on a
// ModelState, after which agrees() compares the two. run() does this for a whole sequence from a
// fresh instance, so shrink() can replay shortened sequences without leftovers from earlier ones.
// The values index kOpNames, and the last one bounds the random draw, so a new operation needs a
// name at the same position and a case in both switches, and must go before queue_busy unless that
// bound changes too.
enum class Op {
  play,
  stop,
  bogus,
  wait_on,
  wait_off,
  speaker,
  sequencer,
  organ,
  tune,
  no_tune,
  tick,
  queue_done,
  queue_busy
};
constexpr const char* kOpNames[] = {"Play",       "Stop",        "Bogus",         "Wait=True",
                                    "Wait=False", "Dev=speaker", "Dev=Sequencer", "Dev=Organ",
                                    "Text=tune",  "Text=empty",  "tick",          "queue done",
                                    "queue busy"};

// The defaults must match a newly created instance. has_notes and queue_done are not compared;
// they only steer later steps.
struct ModelState {
  int32_t mode = 525;
  int32_t error = 0;
  bool wait = false;
  std::string device = "Speaker";
  bool has_notes = false;
  bool queue_done = false;
  std::vector<int32_t> done;
};

void step(ModelState& s, Op op) {
  switch (op) {
  case Op::play:
    // Set even if this Play is then refused, as apply() does. The flag stays set, so a later Play
    // without Wait ends at its first tick.
    if (s.wait) s.queue_done = true; // the test lets a waiting play's queue run out
    // Playing is tested before the notes: Play during a tune whose Text was since emptied gives
    // 20001, not 20003.
    if (s.mode == 526) {
      s.error = 20001;
    } else if (!s.has_notes) {
      s.error = 20003;
    } else {
      s.error = 0;
      if (s.wait) {
        s.done.push_back(1);
      } else {
        s.mode = 526;
      }
    }
    break;
  case Op::stop:
    if (s.mode == 526) s.done.push_back(2);
    s.mode = 525;
    s.error = 0;
    break;
  case Op::bogus: s.error = s.mode == 526 ? 20001 : 20000; break;
  case Op::wait_on:
  case Op::wait_off:
    if (s.mode == 525) s.wait = op == Op::wait_on;
    break;
  // The lower-case spelling is kept only when stopped; during play the property reads "Speaker"
  // again, even if it held "speaker" before.
  case Op::speaker: s.device = s.mode == 525 ? "speaker" : "Speaker"; break;
  case Op::sequencer:
  case Op::organ: s.device = "Speaker"; break;
  case Op::tune: s.has_notes = true; break;
  case Op::no_tune: s.has_notes = false; break;
  case Op::tick:
    if (s.mode == 526 && s.queue_done) {
      s.mode = 525;
      s.done.push_back(1);
    }
    break;
  case Op::queue_done: s.queue_done = true; break;
  case Op::queue_busy: s.queue_done = false; break;
  }
}

class ModelTest : public ControlTest {
protected:
  void apply(Op op) {
    switch (op) {
    case Op::play:
      // Has to come before Play, because a waiting Play finishes inside the command and no later
      // operation could end its queue.
      if (number("Wait") != 0) sound.answers.get_threshold_status = 1;
      command("Play");
      break;
    case Op::stop: command("Stop"); break;
    case Op::bogus: command("Bogus"); break;
    case Op::wait_on: set("Wait", 1); break;
    case Op::wait_off: set("Wait", 0); break;
    case Op::speaker: set("DeviceType", "speaker"); break;
    case Op::sequencer: set("DeviceType", "Sequencer"); break;
    case Op::organ: set("DeviceType", "Organ"); break;
    case Op::tune: set("Text", "T240 c d"); break;
    // A tempo alone holds no note, so this counts as an empty tune.
    case Op::no_tune: set("Text", "T240"); break;
    case Op::tick: tick(500); break;
    case Op::queue_done: sound.answers.get_threshold_status = 1; break;
    case Op::queue_busy: sound.answers.get_threshold_status = 0; break;
    }
  }

  // Returns a bool instead of using EXPECT, since shrink() runs failing sequences on purpose.
  bool agrees(const ModelState& s) {
    return number("Mode") == s.mode && number("Error") == s.error &&
           (number("Wait") != 0) == s.wait && text("DeviceType") == s.device && done == s.done;
  }

  // Runs ops on a fresh instance; whether the control and the model agreed after every one.
  bool run(const std::vector<Op>& ops) {
    host.destroy(hctl);
    done.clear();
    sound.answers.get_threshold_status = 0;
    if (host.create("MELODI$", &hctl) != vbhost::Status::ok) return false;
    // The handler belongs to one instance, so each new one needs it again.
    host.on_event(hctl, "Done", [this](vb::HCTL, std::string_view, const std::vector<int32_t>& a) {
      done.push_back(a.at(0));
    });
    ModelState s;
    for (Op op : ops) {
      apply(op);
      step(s, op);
      if (!agrees(s)) return false;
    }
    return true;
  }

  // Expects a failing sequence and tries to drop each operation once. After a successful drop i
  // stays, because the next operation has moved into its place: removing index 0 of Stop, Play,
  // tick leaves Play at 0.
  std::vector<Op> shrink(std::vector<Op> ops) {
    for (std::size_t i = 0; i < ops.size();) {
      std::vector<Op> shorter;
      for (std::size_t j = 0; j < ops.size(); ++j)
        if (j != i) shorter.push_back(ops[j]);
      if (!run(shorter))
        ops = shorter;
      else
        ++i;
    }
    return ops;
  }
};

TEST_F(ModelTest, TheControlFollowsTheModelOnRandomSequences) {
  // The fixed seed makes a failure repeat on the next run.
  std::mt19937 random(20240517);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(Op::queue_busy));
  for (int sequence = 0; sequence < 60; ++sequence) {
    std::vector<Op> ops(40);
    for (Op& op : ops)
      op = static_cast<Op>(pick(random));
    if (run(ops)) continue;
    std::ostringstream shortest;
    for (Op op : shrink(ops))
      shortest << kOpNames[static_cast<int>(op)] << "; ";
    FAIL() << "the control leaves the model after: " << shortest.str();
  }
}

} // namespace
} // namespace melodi::test
