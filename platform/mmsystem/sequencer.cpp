#include "platform/mmsystem/sequencer.h"

#include <sched.h>
#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/mmsystem/fluid.h"
#include "platform/mmsystem/performance.h"
#include "platform/mmsystem/smf.h"
#include "platform/mmsystem/synthesizer.h"

namespace melodi::mmsystem {
namespace {

// What setting the synthesizer up takes: its own, beyond the SoundFont's samples (which it holds
// twice while it loads them), and for each thread that loads them, one a processor (its stack
// and the allocator's arena of its own).
constexpr std::size_t kSynthesizerHeadroom = 64 << 20;
constexpr std::size_t kLoaderThreadHeadroom = 72 << 20;

constexpr long kLargestFile = 16L << 20; // bytes

// Reads the named file whole into bytes; 0 or an error number.
uint16_t read_file(const char* name, std::vector<uint8_t>& bytes) {
  std::error_code error_code;
  // Directories and pipes are turned away before fopen, which could block on a pipe; the
  // error_code overload reports failure without throwing.
  if (!std::filesystem::is_regular_file(name, error_code)) return kErrFileNotFound;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return kErrFileNotFound;
  uint16_t error = 0;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    error = kErrFileNotFound;
  } else if (size > kLargestFile) {
    error = kErrFileTooLarge;
  } else {
    bytes.resize(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = kErrFileNotFound;
  }
  std::fclose(file);
  return error;
}

// Whether this process can still map bytes more of memory. The synthesizer's libraries end the
// process (GLib aborts) or crash where an allocation fails while they set up, so a play is
// refused before them when the memory they need is plainly not there (a limit such as ulimit -v
// nearly reached).
bool memory_to_spare(std::size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return false;
  munmap(block, bytes);
  return true;
}

std::size_t synthesizer_needs(const std::string& soundfont) {
  std::error_code error;
  const auto samples = std::filesystem::file_size(soundfont, error);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return kSynthesizerHeadroom + 2 * (error ? 0 : samples) +
         static_cast<std::size_t>(std::max(threads, 1)) * kLoaderThreadHeadroom;
}

} // namespace

// A SoundFont is a RIFF file of form "sfbk".
std::string soundfont_problem(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return path + ": " + std::strerror(errno);
  char header[12];
  const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
  // errno is saved here because fclose may overwrite it.
  const int read_error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (read_error != 0) return path + ": " + std::strerror(read_error);
  // Bytes 0 to 3 hold "RIFF", 4 to 7 the chunk size, which is not checked, and 8 to 11 the form.
  if (!whole || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "sfbk", 4) != 0)
    return path + ": not a SoundFont";
  return {};
}

std::string sequencer_problem(const std::string& soundfont) {
  // The SoundFont is checked first, so a bad one is reported without loading the library into the
  // process.
  if (std::string why = soundfont_problem(soundfont); !why.empty()) return "the SoundFont " + why;
  std::string error;
  return load_fluid(error) == nullptr ? error : std::string();
}

Sequencer::Sequencer(SequencerOptions options) : options_(std::move(options)) {}

Sequencer::~Sequencer() {
  close();
}

uint16_t Sequencer::midi_out_devices() {
  return soundfont_problem(options_.soundfont).empty() ? 1 : 0;
}

std::string Sequencer::error_reason(uint16_t error) {
  return error == kErrNoSynthesizer ? synthesizer_error_ : std::string();
}

win::MCIERROR Sequencer::send_command(win::MCIDEVICEID device, uint16_t command, uint32_t flags,
                                      void* parms) {
  if (command == win::MCI_OPEN) return open(flags, static_cast<win::MCI_OPEN_PARMS*>(parms));
  // Device 0 is refused separately, since device_ is 0 while nothing is open and would match it,
  // leading to a null performance_.
  if (device == 0 || device != device_) return kErrUnknownDevice;
  switch (command) {
  case win::MCI_PLAY: return performance_->play((flags & win::MCI_WAIT) != 0);
  case win::MCI_STATUS: return status(flags, static_cast<win::MCI_STATUS_PARMS*>(parms));
  case win::MCI_STOP: performance_->stop(); return 0;
  case win::MCI_CLOSE: return close();
  default: return kErrUnknownCommand;
  }
}

win::MCIERROR Sequencer::open(uint32_t flags, win::MCI_OPEN_PARMS* parms) {
  const uint32_t needed = win::MCI_OPEN_TYPE | win::MCI_OPEN_ELEMENT;
  if (parms == nullptr || (flags & needed) != needed || parms->lpstrDeviceType == nullptr ||
      parms->lpstrElementName == nullptr)
    return kErrBadParameters;
  if (strcasecmp(parms->lpstrDeviceType, "sequencer") != 0) return kErrUnknownDeviceType;
  if (device_ != 0) return kErrDeviceBusy;
  if (options_.sink == nullptr) return kErrNoAudioOutput;

  std::vector<uint8_t> file;
  if (const uint16_t error = read_file(parms->lpstrElementName, file)) return error;
  const SmfScan scan = scan_smf(file);
  if (!scan.valid) return kErrNotMidiFile;
  if (!soundfont_problem(options_.soundfont).empty()) return kErrNoSoundFont;
  const FluidApi* api = load_fluid(synthesizer_error_);
  if (api == nullptr) return kErrNoSynthesizer;
  if (const uint16_t error = keep_synthesizer(*api)) return error;
  if (const uint16_t error = Performance::create(*api, options_, *synthesizer_, merge_tracks(file),
                                                 scan.dual_authored, performance_))
    return error;

  sequence_seconds_ = smf_seconds(file);
  if (++last_device_ == 0) last_device_ = 1;
  device_ = last_device_;
  parms->wDeviceID = device_;
  return 0;
}

// The SoundFont of the last open when it is still the one to load, else the SoundFont loaded.
uint16_t Sequencer::keep_synthesizer(const FluidApi& api) {
  const int rate = options_.sink->sample_rate();
  if (synthesizer_ != nullptr && synthesizer_->serves(options_.soundfont, rate)) return 0;
  synthesizer_.reset();
  if (!memory_to_spare(synthesizer_needs(options_.soundfont))) return kErrOutOfMemory;
  return Synthesizer::create(api, options_.soundfont, rate, synthesizer_);
}

win::MCIERROR Sequencer::status(uint32_t flags, win::MCI_STATUS_PARMS* parms) {
  if (parms == nullptr || (flags & win::MCI_STATUS_ITEM) == 0 ||
      parms->dwItem != win::MCI_STATUS_MODE)
    return kErrBadParameters;
  // A play that reaches its end by itself also reads as stopped, while the device stays open.
  parms->dwReturn = performance_->playing() ? win::MCI_MODE_PLAY : win::MCI_MODE_STOP;
  return 0;
}

win::MCIERROR Sequencer::close() {
  // The Performance's destructor silences the play and joins its thread, so nothing is still
  // rendering once this returns; with nothing open it does nothing.
  performance_.reset();
  device_ = 0;
  sequence_seconds_ = 0;
  return 0;
}

} // namespace melodi::mmsystem
