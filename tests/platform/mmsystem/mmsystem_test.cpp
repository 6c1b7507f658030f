// The error texts, the default backend and the recording backend.
#include "platform/mmsystem/mmsystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/fakes/command_log.h"

namespace {

using namespace melodi::mmsystem;

// The first test below walks this list for range, wording and uniqueness, so a new error code is
// covered only once it is added here.
constexpr uint16_t kAllErrors[] = {
    kErrNotInstalled,  kErrNoSoundFont,       kErrNoSynthesizer,  kErrSynthesizer,
    kErrFileNotFound,  kErrNotMidiFile,       kErrFileTooLarge,   kErrUnknownDevice,
    kErrDeviceBusy,    kErrUnknownDeviceType, kErrUnknownCommand, kErrBadParameters,
    kErrNoAudioOutput, kErrAudioOutput,
};

// The control's own codes must not be mistaken for the sequencer's.
TEST(MciErrorString, EveryNumberHasItsOwnTextThatFits) {
  std::set<std::string> texts;
  for (uint16_t number : kAllErrors) {
    SCOPED_TRACE(number);
    // The codes must lie in 512 to 19999 or 1 to 499. Zero, 500 to 511 and everything from 20000
    // up fail, and 20000 and 20199 are among the numbers that a later test expects to have no
    // text.
    EXPECT_TRUE((number > 511 && number < 20000) || (number > 0 && number < 500));
    char text[144];
    // With no zero byte in the buffer beforehand, a missing terminator makes strnlen return 144,
    // and the check against the buffer's size fails.
    std::memset(text, 'x', sizeof text);
    ASSERT_NE(win::mciGetErrorString(number, text, sizeof text), 0);
    const size_t length = strnlen(text, sizeof text);
    EXPECT_GT(length, 10u);
    EXPECT_LT(length, sizeof text);
    texts.insert(text);
  }
  // The set drops repeats, so two codes that share a text leave it smaller than the list.
  EXPECT_EQ(texts.size(), std::size(kAllErrors));
}

TEST(MciErrorString, CutsTheTextToTheBufferAndTerminatesIt) {
  char whole[144];
  ASSERT_NE(win::mciGetErrorString(kErrNotMidiFile, whole, sizeof whole), 0);
  char cut[8];
  std::memset(cut, 'x', sizeof cut);
  // A size of 6 leaves room for five characters and the terminator at cut[5]. The two bytes after
  // that are a guard that must keep their 'x'.
  ASSERT_NE(win::mciGetErrorString(kErrNotMidiFile, cut, 6), 0);
  EXPECT_EQ(std::string(cut), std::string(whole, 5));
  EXPECT_EQ(cut[6], 'x'); // nothing written past the size given
  char one = 'x';
  // A size of 1 holds the terminator alone, and that still counts as success.
  EXPECT_NE(win::mciGetErrorString(kErrNotMidiFile, &one, 1), 0);
  EXPECT_EQ(one, '\0');
}

TEST(MciErrorString, FailsForNumbersWithoutTextAndForNoBuffer) {
  for (win::MCIERROR number : {0u, 20000u, 20199u, 300u, 999u}) {
    SCOPED_TRACE(number);
    // The old contents show that a failed lookup empties the buffer and does not leave stale text
    // in it.
    char text[144] = "old";
    EXPECT_EQ(win::mciGetErrorString(number, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
  }
  EXPECT_EQ(win::mciGetErrorString(kErrNotMidiFile, nullptr, 0), 0);
  // With a size of 0 even the terminator has no room, so a valid pointer must not be written
  // through.
  char untouched = 'x';
  EXPECT_EQ(win::mciGetErrorString(kErrNotMidiFile, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
}

// A backend that knows why the synthesizer would not load.
class BackendWithReason final : public Backend {
public:
  win::MCIERROR send_command(win::MCIDEVICEID, uint16_t, uint32_t, void*) override {
    return kErrNoSynthesizer;
  }
  uint16_t midi_out_devices() override { return 0; }
  std::string error_reason(uint16_t error) override {
    // Only one number gets a reason. The empty string for the others must leave their texts as
    // they are.
    return error == kErrNoSynthesizer ? "libfluidsynth.so.3: cannot open shared object file" : "";
  }
};

TEST(MciErrorString, CarriesTheReasonOfTheInstalledBackend) {
  // Both reference texts are fetched before this test installs a backend, so they carry no reason.
  char plain[144];
  ASSERT_NE(win::mciGetErrorString(kErrNoSynthesizer, plain, sizeof plain), 0);
  char other[144];
  ASSERT_NE(win::mciGetErrorString(kErrNotMidiFile, other, sizeof other), 0);
  BackendWithReason backend;
  // The log wraps the backend, so the second pass of the loop checks that a reason is handed on
  // through the log.
  CommandLog log(&backend);
  for (Backend* installed : {static_cast<Backend*>(&backend), static_cast<Backend*>(&log)}) {
    SCOPED_TRACE(installed == &log ? "through a command log" : "the backend itself");
    // The installation ends with each pass, before the next backend is installed.
    const Installation installation(*installed);
    char text[144];
    ASSERT_NE(win::mciGetErrorString(kErrNoSynthesizer, text, sizeof text), 0);
    EXPECT_EQ(std::string(text),
              std::string(plain) + ": libfluidsynth.so.3: cannot open shared object file");
    char cut[8];
    ASSERT_NE(win::mciGetErrorString(kErrNoSynthesizer, cut, sizeof cut), 0);
    // The reason is appended after the plain text, so a short buffer loses the reason first: size
    // 8 keeps the first seven characters of the plain text.
    EXPECT_EQ(std::string(cut), std::string(plain, 7));
    char unchanged[144];
    ASSERT_NE(win::mciGetErrorString(kErrNotMidiFile, unchanged, sizeof unchanged), 0);
    EXPECT_STREQ(unchanged, other) << "a number the backend gives no reason for";
  }
}

TEST(DefaultBackend, HasNoDeviceAndRefusesEveryCommand) {
  EXPECT_EQ(win::midiOutGetNumDevs(), 0);
  win::MCI_OPEN_PARMS open;
  open.lpstrDeviceType = "Sequencer";
  open.lpstrElementName = "tune.mid";
  EXPECT_EQ(win::mciSendCommand(0, win::MCI_OPEN,
                                win::MCI_OPEN_TYPE | win::MCI_OPEN_ELEMENT | win::MCI_WAIT, &open),
            kErrNotInstalled);
  // A refused open must not hand out a device ID.
  EXPECT_EQ(open.wDeviceID, 0);
  win::MCI_GENERIC_PARMS generic;
  EXPECT_EQ(win::mciSendCommand(1, win::MCI_CLOSE, win::MCI_WAIT, &generic), kErrNotInstalled);
}

TEST(CommandLog, RecordsCommandsAndAnswersAsTheTestDecides) {
  CommandLog log;
  Installation installed(log);
  log.mode = win::MCI_MODE_PLAY;
  log.devices = 0;
  EXPECT_EQ(win::midiOutGetNumDevs(), 0);

  win::MCI_OPEN_PARMS open;
  open.lpstrDeviceType = "Sequencer";
  open.lpstrElementName = "MLD1.TMP";
  ASSERT_EQ(win::mciSendCommand(0, win::MCI_OPEN, 0x2202, &open), 0u);
  EXPECT_EQ(open.wDeviceID, 1);
  win::MCI_STATUS_PARMS status;
  status.dwItem = win::MCI_STATUS_MODE;
  ASSERT_EQ(win::mciSendCommand(1, win::MCI_STATUS, 0x0102, &status), 0u);
  // The log answers a mode query from its own mode field, set to MCI_MODE_PLAY above. The literal
  // pins the number itself.
  EXPECT_EQ(status.dwReturn, 526u);

  // The fault counts from the moment it is set: 1 means the next command, although two have
  // already been recorded. It strikes once, so the close after it succeeds.
  log.command_fault.fail_at(1); // the play
  log.fail_error = kErrDeviceBusy;
  win::MCI_PLAY_PARMS play;
  EXPECT_EQ(win::mciSendCommand(1, win::MCI_PLAY, 0, &play), kErrDeviceBusy);
  // A close may come without a parameter block; its entry then has empty strings and a zero item.
  EXPECT_EQ(win::mciSendCommand(1, win::MCI_CLOSE, win::MCI_WAIT, nullptr), 0u);

  // Each row holds device, command, flags, device type, element name and status item. The refused
  // play is listed too, because a command is recorded whether or not it fails.
  const std::vector<McCommand> expected = {
      {0, win::MCI_OPEN, 0x2202, "Sequencer", "MLD1.TMP", 0},
      {1, win::MCI_STATUS, 0x0102, "", "", win::MCI_STATUS_MODE},
      {1, win::MCI_PLAY, 0, "", "", 0},
      {1, win::MCI_CLOSE, win::MCI_WAIT, "", "", 0},
  };
  EXPECT_EQ(log.commands, expected);
}

TEST(CommandLog, ForwardsToItsTarget) {
  CommandLog inner;
  // The fault is set on the inner log only, so the error seen through the outer one proves that
  // the command was passed on and its answer returned.
  inner.command_fault.fail_at(1);
  inner.fail_error = kErrNotMidiFile;
  inner.devices = 1;
  CommandLog outer(&inner);
  Installation installed(outer);
  EXPECT_EQ(win::midiOutGetNumDevs(), 1);
  EXPECT_EQ(win::mciSendCommand(0, win::MCI_OPEN, 0, nullptr), kErrNotMidiFile);
  // Both logs keep the command although it failed, and each keeps it once.
  EXPECT_EQ(outer.commands, inner.commands);
  EXPECT_EQ(outer.commands.size(), 1u);
}

} // namespace
