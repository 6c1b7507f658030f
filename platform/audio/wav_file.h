// platform/audio/wav_file: the WAV sound file sink (16-bit PCM), written here rather than
// through libsndfile, so that the most common render loads no codec library.
//
// Offers, in namespace melodi::audio:
//   create_wav_sink(path, options, error)
//                       a SoundFileSink (platform/audio/sound_file.h) that writes a WAV file of
//                       options.rate and options.channels, byte for byte the file libsndfile
//                       writes with clipping on (its header, and its conversion of samples). Into
//                       the staging file of an OutputFile, its sizes filled in at finish(); where
//                       path names a pipe (OutputFile::pipe), straight into it, each write as
//                       it comes, the header at the first, its sizes marked unknown
//                       (0xFFFFFFFF) as a stream's are
// A file that would pass the 4 GiB a WAV file can hold fails with a message saying so.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/sound_file.h"

namespace melodi::audio {

std::unique_ptr<SoundFileSink> create_wav_sink(const std::string& path,
                                               const SoundFileOptions& options, std::string& error);

} // namespace melodi::audio
