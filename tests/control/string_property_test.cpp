// String properties of any length and content, set through the host and then used by the
// commands: a table of lengths around the control's 144-byte name buffers and far beyond, and
// of contents with NULs inside, bytes 128 to 255 and nothing but blanks. Each gives a defined
// result; the sanitizer build finds any read or write outside a buffer.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/control/control_host.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

constexpr char kTune[] = "T240 c d e";
const std::size_t kLengths[] = {0, 1, 143, 144, 145, 1000, 65535};

enum class Kind { letters, nuls, high_bytes, blanks, word };

struct Content {
  const char* name;
  Kind kind;
};

const Content kContents[] = {{"letters", Kind::letters},
                             {"NULs inside", Kind::nuls},
                             {"bytes 128-255", Kind::high_bytes},
                             {"all blanks", Kind::blanks},
                             {"the property's word, then blanks", Kind::word}};

std::string repeated(const std::string& unit, std::size_t length) {
  std::string text;
  while (text.size() < length)
    text += unit;
  text.resize(length);
  return text;
}

// length bytes of the content; word is what the property takes ("Play" for Command, ...).
std::string make(Kind kind, std::size_t length, const std::string& word) {
  switch (kind) {
  case Kind::letters: return repeated("c", length);
  case Kind::nuls: return repeated(std::string("c\0", 2), length);
  case Kind::high_bytes: {
    std::string unit;
    for (int byte = 128; byte < 256; ++byte)
      unit += static_cast<char>(byte);
    return repeated(unit, length);
  }
  case Kind::blanks: return repeated(" ", length);
  case Kind::word: return (word + repeated(" ", length)).substr(0, length);
  }
  return "";
}

// Every string case, named for the trace.
struct Case {
  std::string trace;
  Kind kind;
  std::size_t length;
  std::string value;
};

std::vector<Case> cases(const std::string& word) {
  std::vector<Case> all;
  for (const Content& content : kContents)
    for (std::size_t length : kLengths)
      all.push_back({std::string(content.name) + ", " + std::to_string(length) + " bytes",
                     content.kind, length, make(content.kind, length, word)});
  return all;
}

class StringProperties : public ControlTest {
protected:
  void SetUp() override {
    ControlTest::SetUp();
    previous_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir); // relative file names land in the test's folder
    set("DeviceType", "Speaker");
    set("Text", kTune);
  }
  void TearDown() override { std::filesystem::current_path(previous_cwd); }

  void empty_dir() {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      std::filesystem::remove(entry.path());
  }
  long files() const {
    return std::distance(std::filesystem::directory_iterator(dir),
                         std::filesystem::directory_iterator());
  }
  // Play, then Stop: the Error of the Play; a started tune must have become one Done 2.
  int32_t play_and_stop() {
    done.clear();
    command("Play");
    const int32_t error = number("Error");
    EXPECT_EQ(number("Mode"), error == 0 ? 526 : 525);
    command("Stop");
    EXPECT_EQ(done, error == 0 ? std::vector<int32_t>{2} : std::vector<int32_t>{});
    return error;
  }

  ScratchFolder scratch{"strings"};
  const std::filesystem::path dir = scratch.path();
  std::filesystem::path previous_cwd;
};

TEST_F(StringProperties, TextOfAnyLengthAndContent) {
  for (const Case& c : cases("c")) {
    SCOPED_TRACE(c.trace);
    set("Text", kTune);
    const vbhost::Status status = host.set(hctl, "Text", c.value);
    if (c.value.find('\0') != std::string::npos) {
      EXPECT_EQ(status, vbhost::Status::invalid_value) << "a NUL-ended string cannot hold a NUL";
      EXPECT_EQ(text("Text"), kTune);
      continue;
    }
    ASSERT_EQ(status, vbhost::Status::ok);
    EXPECT_EQ(text("Text"), c.value);
    const int32_t offset = number("InfoOffset");
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, static_cast<int32_t>(c.length));

    // A text that begins with a note holds one; blanks and bytes that begin nothing do not.
    const bool notes = !c.value.empty() && c.value[0] == 'c';
    const int32_t expected = notes ? 0 : 20003;
    EXPECT_EQ(play_and_stop(), expected);
    set("FileName", "text.mid");
    command("MakeMidiFile");
    EXPECT_EQ(number("Error"), expected);
    EXPECT_EQ(std::filesystem::exists(dir / "text.mid"), notes);
    empty_dir();
  }
}

TEST_F(StringProperties, CommandOfAnyLengthAndContent) {
  for (const Case& c : cases("Play")) {
    SCOPED_TRACE(c.trace);
    ASSERT_EQ(host.set(hctl, "Command", c.value), vbhost::Status::ok);
    EXPECT_EQ(text("Command"), c.value);
    const bool play = c.kind == Kind::word && c.length >= 4;
    EXPECT_EQ(number("Error"), play ? 0 : 20000);
    EXPECT_EQ(number("Mode"), play ? 526 : 525);
    command("Stop");
  }
}

TEST_F(StringProperties, DeviceTypeOfAnyLengthAndContent) {
  set("DeviceType", "");
  const std::string chosen = text("DeviceType"); // the device found at creation
  for (const Case& c : cases("Speaker")) {
    SCOPED_TRACE(c.trace);
    ASSERT_EQ(host.set(hctl, "DeviceType", c.value), vbhost::Status::ok);
    const bool speaker = c.kind == Kind::word && c.length >= 7;
    EXPECT_EQ(text("DeviceType"), speaker ? c.value : chosen);
  }
}

TEST_F(StringProperties, FileNameOfAnyLengthAndContent) {
  for (const Case& c : cases("m.mid")) {
    SCOPED_TRACE(c.trace);
    ASSERT_EQ(host.set(hctl, "FileName", c.value), vbhost::Status::ok);
    EXPECT_EQ(text("FileName"), c.value);
    command("MakeMidiFile");
    // The name the file gets: up to a NUL, and at most 143 bytes.
    const std::string name = c.value.substr(0, std::min<std::size_t>(c.value.find('\0'), 143));
    if (name.empty()) {
      EXPECT_EQ(number("Error"), 20008);
      EXPECT_EQ(files(), 0);
    } else {
      EXPECT_EQ(number("Error"), 0);
      EXPECT_TRUE(std::filesystem::exists(dir / name));
      EXPECT_EQ(files(), 1);
    }
    empty_dir();
  }
}

TEST_F(StringProperties, LongerThanTheHostHoldsIsRefusedAndKeepsTheValue) {
  const std::string too_long(65536, 'c');
  set("FileName", "kept.mid");
  for (const char* name : {"Text", "Command", "DeviceType", "FileName"}) {
    SCOPED_TRACE(name);
    const std::string before = text(name);
    EXPECT_EQ(host.set(hctl, name, too_long), vbhost::Status::invalid_value);
    EXPECT_EQ(text(name), before);
  }
}

} // namespace
} // namespace melodi::test
