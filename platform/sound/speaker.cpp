// The real sound driver. The host's thread queues notes and starts the voice; the driver's own
// thread renders the queue a block at a time into the sink, waiting in real time for each block
// to fall due (platform/audio/pacer.h) unless it runs fast. StopSound waits for a block being
// handed over, so that nothing of the stopped tune reaches the sink after it returns.
#include "platform/sound/speaker.h"

#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/kernel/private_folder.h"

namespace melodi::sound {
namespace {

using audio::Pacing;

constexpr size_t kBlockFrames = 512;

// The lock file the options name, else the one in the user's private folder; empty when that
// folder cannot be had (private_folder() says why).
std::string lock_file(const SpeakerOptions& options) {
  if (!options.lock_path.empty()) return options.lock_path;
  const kernel::PrivateFolder folder = kernel::private_folder();
  return folder.path.empty() ? std::string() : folder.path + "/speaker.lock";
}

} // namespace

Speaker::Speaker(SpeakerOptions options)
    : options_(std::move(options)), driver_(options_.sink->sample_rate()),
      pacer_(options_.pacing, *options_.sink) {}

Speaker::~Speaker() {
  close_sound();
}

int16_t Speaker::open_sound() {
  std::lock_guard lock(mutex_);
  if (driver_.is_open()) return kUnavailable;
  if (options_.exclusive && !take_lock()) return kUnavailable;
  const int16_t voices = driver_.open();
  sink_failed_ = false;
  quit_ = false;
  open_problem_.clear();
  if (options_.pacing == Pacing::kManual) return voices;
  try {
    thread_ = std::thread(&Speaker::run, this);
  } catch (const std::system_error& e) {
    // No thread (its stack cannot be mapped, or the process may make no more): the speaker
    // stays closed, and says why, as "busy" would not.
    open_problem_ = std::string("the speaker's thread cannot start: ") + e.what();
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
    driver_.close();
    return kUnavailable;
  }
  return voices;
}

std::string Speaker::open_problem() const {
  std::lock_guard lock(mutex_);
  return open_problem_;
}

// Takes the lock file (called with the mutex held); false when another process holds it or it
// cannot be had.
bool Speaker::take_lock() {
  const std::string path = lock_file(options_);
  const int fd = path.empty() ? -1 : kernel::open_own_file(path);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lock_fd_ = fd;
  return true;
}

void Speaker::close_sound() {
  {
    std::lock_guard lock(mutex_);
    if (!driver_.is_open()) return;
  }
  stop_sound();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  if (lock_fd_ >= 0) close(lock_fd_); // gives the flock back
  lock_fd_ = -1;
  driver_.close();
}

int16_t Speaker::set_voice_queue_size(int16_t voice, int16_t bytes) {
  std::lock_guard lock(mutex_);
  return driver_.set_queue_size(voice, bytes);
}

int16_t Speaker::set_voice_accent(int16_t voice, int16_t tempo, int16_t volume, int16_t mode,
                                  int16_t) {
  std::lock_guard lock(mutex_);
  return driver_.set_accent(voice, tempo, volume, mode);
}

int16_t Speaker::set_voice_note(int16_t voice, int16_t note, int16_t length, int16_t dots) {
  int16_t rc;
  {
    std::lock_guard lock(mutex_);
    rc = driver_.set_note(voice, note, length, dots);
  }
  changed_.notify_all(); // a started voice that had run dry plays on
  return rc;
}

int16_t Speaker::set_voice_threshold(int16_t voice, int16_t notes) {
  std::lock_guard lock(mutex_);
  return driver_.set_threshold(voice, notes);
}

int16_t Speaker::start_sound() {
  {
    std::lock_guard lock(mutex_);
    if (const int16_t rc = driver_.start(); rc != kOk) return rc;
  }
  changed_.notify_all();
  return kOk;
}

int16_t Speaker::stop_sound() {
  {
    std::unique_lock lock(mutex_);
    driver_.stop();
    ++stops_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !writing_; });
  }
  options_.sink->discard_pending();
  return kOk;
}

// While the driver's thread plays, a status of 0 waits (on the notify that follows every block,
// a Stop and a failed sink) for the status to turn or the voice to fall idle, at most
// kStatusWait: a caller that polls in a loop sleeps meanwhile, and still hears of the end, or of
// a stop from another thread, at once.
int16_t Speaker::get_threshold_status() {
  std::unique_lock lock(mutex_);
  if (options_.pacing != Pacing::kManual && driver_.playing())
    changed_.wait_for(lock, kStatusWait,
                      [&] { return driver_.threshold_status() != 0 || !driver_.playing(); });
  return driver_.threshold_status();
}

// The rests that end a queue are silence: once the last tone has been heard there is nothing
// more to wait for.
void Speaker::wait_heard() {
  std::unique_lock lock(mutex_);
  if (options_.pacing != Pacing::kRealTime) {
    changed_.wait(lock, [&] { return idle(); });
    return;
  }
  const Voice& voice = driver_.voice();
  changed_.wait(lock, [&] { return idle() || (!voice.sounding() && !writing_); });
  if (idle()) return;
  const auto heard = pacer_.due(voice.sound_end()) + audio::Pacer::kLead;
  changed_.wait_until(lock, heard, [&] { return idle(); });
}

void Speaker::wait_idle() {
  std::unique_lock lock(mutex_);
  if (options_.pacing == Pacing::kManual) return;
  changed_.wait(lock, [&] { return idle(); });
}

bool Speaker::sink_failed() const {
  std::lock_guard lock(mutex_);
  return sink_failed_;
}

double Speaker::run_seconds() const {
  std::lock_guard lock(mutex_);
  const Voice& voice = driver_.voice();
  return voice.busy() ? voice.run_frames() / options_.sink->sample_rate() : 0.0;
}

void Speaker::advance(size_t frames) {
  std::unique_lock lock(mutex_);
  while (frames > 0 && driver_.playing()) {
    const size_t n = render_block(lock);
    frames -= std::min(frames, n);
  }
}

// Renders one block (called with the lock held) and hands it to the sink with the lock
// released; returns the frames rendered.
size_t Speaker::render_block(std::unique_lock<std::mutex>& lock) {
  float block[kBlockFrames];
  size_t n = 0;
  try {
    n = driver_.voice().render(block, kBlockFrames);
  } catch (...) { // out of memory for a tone's table, maybe on the driver's thread: as the sink
    sink_failed_ = true;
    driver_.voice().clear();
  }
  if (n > 0) {
    writing_ = true;
    lock.unlock();
    bool ok = false;
    try {
      ok = write_block(block, n);
    } catch (...) { // out of memory in the sink, on the driver's thread: the sink failed
    }
    lock.lock();
    writing_ = false;
    if (!ok) {
      sink_failed_ = true;
      driver_.voice().clear();
    }
  }
  changed_.notify_all();
  return n;
}

// Hands n frames of the voice to the sink, on each of its channels.
bool Speaker::write_block(const float* block, size_t n) {
  if (options_.sink->channels() == 1) return options_.sink->write(block, n);
  float stereo[2 * kBlockFrames];
  for (size_t i = 0; i < n; ++i)
    stereo[2 * i] = stereo[2 * i + 1] = block[i];
  return options_.sink->write(stereo, n);
}

// The driver's thread: renders while the voice plays, each block paced against the clock from
// the start of its run; a Stop or a close during the wait ends it unwritten.
void Speaker::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return quit_ || driver_.playing(); });
    if (quit_) return;
    const int64_t position = driver_.voice().position();
    if (position == 0) pacer_.begin(audio::Pacer::Clock::now());
    const unsigned stops = stops_;
    if (!pacer_.wait(lock, changed_, position, [&] { return quit_ || stops_ != stops; })) continue;
    render_block(lock);
  }
}

} // namespace melodi::sound
