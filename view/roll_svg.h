// view/roll_svg: the piano roll of a tune's tracks as an SVG picture, the one drawing that the
// playground page shows and `melodi roll` writes.
//
// A row a MIDI key (the rows of black keys shaded), a tick a pixel (kMidiDivision a quarter note),
// the first track's measure lines, a rect a sounding note (class "note tN", a colour a track,
// and data-note="TRACK:INDEX", its track and its index among the track's note events), and
// under the time axis a mark for each problem at the note it was found in or after; that note
// is drawn "bad". The colours are attributes, so the picture needs no style sheet and a page's
// style sheet can still restyle it by class.
//
// Offers, in namespace melodi::view:
//   RollTrack           one track: its roll and its findings (problem and note offsets in one
//                       unit, whichever it is)
//   roll_parts(tracks)  the SVG document in pieces, in its order: the svg start tag, the rows
//                       and measure lines, each track's notes (one piece a track), the problem
//                       marks, the end tag; a page that keeps the pieces it drew last redraws
//                       only those that differ
//   roll_svg(tracks)    the SVG document: its pieces joined
#pragma once

#include <string>
#include <vector>

#include "tune/collector.h"
#include "view/roll.h"

namespace melodi::view {

struct RollTrack {
  const Roll& roll;
  const tune::Findings& findings;
};

std::vector<std::string> roll_parts(const std::vector<RollTrack>& tracks);
std::string roll_svg(const std::vector<RollTrack>& tracks);

} // namespace melodi::view
