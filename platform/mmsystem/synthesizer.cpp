#include "platform/mmsystem/synthesizer.h"

#include "platform/mmsystem/mmsystem.h"

namespace melodi::mmsystem {
namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

uint16_t Synthesizer::create(const FluidApi& api, const std::string& soundfont, int rate,
                             std::unique_ptr<Synthesizer>& out) {
  std::unique_ptr<Synthesizer> made(new Synthesizer(api, soundfont, rate));
  // Taken before the load, so that a file changed while it loads is loaded again next time.
  if (stat(soundfont.c_str(), &made->loaded_) != 0) return kErrNoSoundFont;
  made->settings_ = api.new_settings();
  if (made->settings_ == nullptr) return kErrSynthesizer;
  api.settings_setnum(made->settings_, "synth.sample-rate", rate);
  // A tune plays a handful of a SoundFont's hundreds of instruments: reading the samples of
  // them all, and locking them into memory, was most of the time of a short render. The sound
  // is the same to the sample.
  api.settings_setint(made->settings_, "synth.dynamic-sample-loading", 1);
  api.settings_setint(made->settings_, "synth.lock-memory", 0);
  made->holder_ = api.new_synth(made->settings_);
  if (made->holder_ == nullptr) return kErrSynthesizer;
  const int id = api.synth_sfload(made->holder_, soundfont.c_str(), 1);
  if (id == FLUID_FAILED) return kErrNoSoundFont;
  made->sfont_ = api.synth_get_sfont_by_id(made->holder_, id);
  if (made->sfont_ == nullptr) return kErrSynthesizer;
  out = std::move(made);
  return 0;
}

Synthesizer::~Synthesizer() {
  if (holder_) api_.delete_synth(holder_);
  if (settings_) api_.delete_settings(settings_);
}

uint16_t Synthesizer::make(fluid_synth_t*& out) {
  if (!holder_lent_) {
    holder_lent_ = true;
    out = holder_;
    return 0;
  }
  fluid_synth_t* synth = api_.new_synth(settings_);
  if (synth == nullptr) return kErrSynthesizer;
  if (api_.synth_add_sfont(synth, sfont_) == FLUID_FAILED) {
    api_.delete_synth(synth);
    return kErrSynthesizer;
  }
  out = synth;
  return 0;
}

// The SoundFont is taken off first: it is the holder's, and deleting the synthesizer with it
// on would delete it too.
void Synthesizer::release(fluid_synth_t* synth) const {
  if (synth == holder_) return;
  api_.synth_remove_sfont(synth, sfont_);
  api_.delete_synth(synth);
}

bool Synthesizer::serves(const std::string& soundfont, int rate) const {
  struct stat now {};
  return soundfont == soundfont_ && rate == rate_ && stat(soundfont.c_str(), &now) == 0 &&
         same_file(now, loaded_);
}

} // namespace melodi::mmsystem
