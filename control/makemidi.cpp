// The MIDI file writer: the whole image is built in a host string, then written with one write.
#include "control/engine.h"
#include "control/midifile.h"
#include "platform/kernel/kernel.h"
#include "platform/vbhost/vbapi.h"

namespace {

// The image's buffers: one host string at a time, the last one released when this goes.
class HostStringBuffers final : public melodi::control::ImageBuffers {
public:
  HostStringBuffers() = default;
  HostStringBuffers(const HostStringBuffers&) = delete;
  HostStringBuffers& operator=(const HostStringBuffers&) = delete;
  ~HostStringBuffers() { vb::VBDestroyHlstr(hlstr_); }

  std::span<char> take(uint16_t size) override {
    hlstr_ = vb::VBCreateHlstr(nullptr, size);
    char* bytes = vb::VBDerefHlstr(hlstr_);
    return bytes != nullptr ? std::span<char>(bytes, size) : std::span<char>();
  }
  void release() override {
    vb::VBDestroyHlstr(hlstr_);
    hlstr_ = nullptr;
  }
  char* bytes() const { return vb::VBDerefHlstr(hlstr_); }

private:
  vb::HLSTR hlstr_ = nullptr;
};

} // namespace

// The image is built first, in a host string of 16 KB and, when it does not fit, again from
// the start in one of 32 KB. Only then is the file created; the file backend keeps the named
// file as it was unless the one write succeeds in full. An image that fits neither buffer, a
// host string that cannot be had and a write that fails or comes short all end in 20009.
int16_t MakeMidiFile(const char* lpszParmFileName, Tune* lpParmTune, const char* lpszParmTune) {
  HostStringBuffers buffers;
  const int16_t nRC = melodi::control::build_midi_image(*lpParmTune, lpszParmTune, buffers);
  if (nRC == -1) return kErrWritingMidiFile;
  win::HFILE hf = win::_lcreat(lpszParmFileName, 0);
  if (hf == win::HFILE_ERROR) return kErrCreatingMidiFile;
  auto nCount = static_cast<uint16_t>(nRC);
  bool bWritten = win::_lwrite(hf, buffers.bytes(), nCount) == nCount;
  bool bClosed = win::_lclose(hf) == 0;
  return bWritten && bClosed ? 0 : kErrWritingMidiFile;
}
