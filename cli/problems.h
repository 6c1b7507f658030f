// cli/problems: every problem of every track of a tune, as the decoder finds them, for the
// commands that give a tune to the control (check, midi, play, render).
//
// Offers, in namespace melodi::cli:
//   TrackProblems           one track: where it stands in the whole text, the information code
//                           and offset its decode leaves in the record, what its decode found
//                           (tune/collector.h: TrackFindings), and what the MIDI file the
//                           control builds makes of it that the notation does not show
//                           (view/tune_notes): its remarks, among them, on the track where the
//                           image passes the limit, that it does not fit (image_full)
//   find_problems(text)     every track of text (read to its first NUL, as the control reads
//                           Text), each decoded once, in turn, on one record, as the control
//                           decodes them from a new instance's record (tune: collect_tracks)
//   problem_count(tracks)   the number of problems of all the tracks
//   show_problems(file, text, tracks)
//                           every problem on standard error as a warning picture in its place
//                           in the whole text; a track without a time signature gets one note
//                           saying why its notes overrun, after its first overrun; then each
//                           of the track's remarks as a note in its place
//   found_and_shown(file, text, quiet)
//                           find_problems(text), shown as show_problems does unless quiet: what
//                           every command that takes a tune does before its work
//   image_failure(file, tracks)
//                           the failure of a tune whose MIDI image does not fit; nullopt when
//                           it fits
//   tracks_json(text, tracks)
//                           the "tracks" array of the --json outcome: each track numbered from
//                           1, with its start, its information properties, its problems and
//                           its remarks ("notes"), each place also as line and column of the
//                           whole text
//   control_failure(file, text, tracks, error, message)
//                           the failure of the control's Error error (message its
//                           ErrorMessage), for the reporter (cli/report): the text and code
//                           as the control gives them, then what in the tune caused it and
//                           the way out, where the tracks tell
//   refuse_strict(file, text, tracks, json)
//                           what --strict does with a tune that has problems: an error on
//                           standard error (with json, the outcome object of a tune that never
//                           reached the control on standard output); the exit status, 1
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/report.h"
#include "tune/collector.h"
#include "view/tune_notes.h"

namespace melodi::cli {

struct TrackProblems : tune::TrackFindings {
  std::vector<view::TuneNote> remarks = {};
  bool image_full = false;
};

std::vector<TrackProblems> find_problems(std::string_view text);

std::optional<Failure> image_failure(const std::string& file,
                                     const std::vector<TrackProblems>& tracks);

std::size_t problem_count(const std::vector<TrackProblems>& tracks);

void show_problems(std::string_view file, std::string_view text,
                   const std::vector<TrackProblems>& tracks);
std::vector<TrackProblems> found_and_shown(std::string_view file, std::string_view text,
                                           bool quiet);

nlohmann::ordered_json tracks_json(std::string_view text, const std::vector<TrackProblems>& tracks);

Failure control_failure(const std::string& file, std::string_view text,
                        const std::vector<TrackProblems>& tracks, int16_t error,
                        const std::string& message);

int refuse_strict(const std::string& file, std::string_view text,
                  const std::vector<TrackProblems>& tracks, Json json);

} // namespace melodi::cli
