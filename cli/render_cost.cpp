// cli/render_cost: the tune's MIDI file made as a new instance of the control makes it
// (view/text_session.h's midi_image), its length and notes as the sequencer reckons them.
#include "cli/render_cost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>

#include "control/published.h"
#include "platform/mmsystem/smf.h"
#include "view/text_session.h"

namespace melodi::cli {
namespace {

// The text of a regular file, no more than its size or a Text and one byte; nullopt for anything
// else. Whatever the name stands for is looked at before it is opened, and opened without
// waiting, so that no FIFO is opened (its writer would take the open for its reader's) and no
// device waits.
std::optional<std::string> regular_file_text(const std::string& file) {
  struct stat st;
  if (file == "-" || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string text(
      std::min<std::size_t>(ok ? static_cast<std::size_t>(st.st_size) : 0, kTextMax) + 1, '\0');
  std::size_t got = 0;
  while (ok && got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    ok = n >= 0;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  text.resize(got);
  return text;
}

} // namespace

std::optional<double> RenderCost::seconds(const TuneInput& input) {
  const std::optional<std::string> text = input.text ? input.text : regular_file_text(input.file);
  if (!text || text->size() > kTextMax) return std::nullopt;
  if (image_ == nullptr) image_ = std::make_unique<std::array<char, 32768>>();
  const int32_t size = view::midi_image(text->c_str(), *image_);
  if (size < 0) return 0.0;
  const std::span image(reinterpret_cast<const uint8_t*>(image_->data()),
                        static_cast<std::size_t>(size));
  return mmsystem::smf_seconds(image) +
         kNoteSeconds * static_cast<double>(mmsystem::smf_notes(image));
}

} // namespace melodi::cli
