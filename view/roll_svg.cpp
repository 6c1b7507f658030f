// The piano roll drawn as SVG text, in whole pixels.
#include "view/roll_svg.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace melodi::view {
namespace {

constexpr int32_t kMargin = 8;
constexpr int32_t kRowHeight = 8;
constexpr int32_t kAxis = 10; // the band under the rows that holds the problem marks
constexpr int32_t kMinTicks = 4 * kMidiDivision; // a measure of 4/4 at the least
constexpr int32_t kRoom = 2;                     // rows above the highest key and below the lowest
constexpr std::array<std::string_view, 6> kTrackColours{"#2f6fd0", "#d9822b", "#2e9960",
                                                        "#8e5cc2", "#c2477a", "#5d7a8c"};

// A key's row is where it lies among all 128 keys, and the picture shows the rows from high to
// low: a new highest or lowest key moves the view, not the notes, so a page that redraws only
// what changed keeps every other track's notes as they are.
struct Frame {
  int32_t low = 48;
  int32_t high = 72;
  int32_t ticks = kMinTicks;

  int32_t width() const { return 2 * kMargin + ticks; }
  int32_t height() const { return 2 * kMargin + (high - low + 1) * kRowHeight + kAxis; }
  int32_t top() const { return y(high) - kMargin; }
  int32_t axis() const { return top() + height() - kMargin - kAxis; } // where the rows end
  int32_t x(int32_t tick) const { return kMargin + tick; }
  static int32_t y(int32_t key) { return kMargin + (127 - key) * kRowHeight; }
};

Frame frame_of(const std::vector<RollTrack>& tracks) {
  Frame frame;
  bool any = false;
  for (const RollTrack& t : tracks) {
    const Roll& r = t.roll;
    for (std::size_t i = 0; i < r.midi_key.size(); ++i) {
      frame.ticks = std::max(frame.ticks, r.start[i] + r.ticks[i]);
      if (r.midi_key[i] < 0) continue;
      frame.low = any ? std::min(frame.low, r.midi_key[i] - kRoom) : r.midi_key[i] - kRoom;
      frame.high = any ? std::max(frame.high, r.midi_key[i] + kRoom) : r.midi_key[i] + kRoom;
      any = true;
    }
  }
  return frame;
}

// The note event a problem was found in or after: the last one that begins at or before it,
// else the first; -1 for a track without note events.
int32_t problem_note(const tune::Findings& f, int32_t offset) {
  const auto after = std::upper_bound(f.note_offset.begin(), f.note_offset.end(), offset);
  if (f.note_offset.empty()) return -1;
  return after == f.note_offset.begin() ? 0
                                        : static_cast<int32_t>(after - f.note_offset.begin()) - 1;
}

void attribute(std::string& out, std::string_view name, int32_t value) {
  out.append(" ").append(name).append("=\"").append(std::to_string(value)).append("\"");
}

void draw_rows(std::string& out, const Frame& frame) {
  for (int32_t key = frame.low; key <= frame.high; ++key) {
    const int32_t pitch_class = ((key % 12) + 12) % 12;
    if (((1 << pitch_class) & 0b010101001010) == 0) continue; // C# D# F# G# A#
    out += "<rect class=\"black-key\" x=\"0\"";
    attribute(out, "y", frame.y(key));
    attribute(out, "width", frame.width());
    attribute(out, "height", kRowHeight);
    out += " fill=\"#f1f2f5\"/>\n";
  }
}

void draw_measures(std::string& out, const Frame& frame, const Roll& first) {
  for (const int32_t tick : first.measure_start) {
    out += "<line class=\"measure\"";
    attribute(out, "x1", frame.x(tick));
    attribute(out, "x2", frame.x(tick));
    attribute(out, "y1", frame.top() + kMargin);
    attribute(out, "y2", frame.axis());
    out += " stroke=\"#9aa0ab\"/>\n";
  }
}

void draw_notes(std::string& out, const Frame& frame, const RollTrack& t, std::size_t track) {
  const Roll& r = t.roll;
  std::vector<bool> bad(r.midi_key.size());
  for (const int32_t offset : t.findings.problem_offset)
    if (const int32_t n = problem_note(t.findings, offset); n >= 0)
      bad[static_cast<std::size_t>(n)] = true;
  const std::string_view colour = kTrackColours[track % kTrackColours.size()];
  for (std::size_t i = 0; i < r.midi_key.size(); ++i) {
    if (r.midi_key[i] < 0) continue;
    out += "<rect class=\"note t" + std::to_string(track % kTrackColours.size()) +
           (bad[i] ? " bad\"" : "\"");
    attribute(out, "x", frame.x(r.start[i]));
    attribute(out, "y", frame.y(r.midi_key[i]) + 1);
    attribute(out, "width", std::max(1, r.sound[i]));
    attribute(out, "height", kRowHeight - 1);
    out.append(" fill=\"").append(colour).append("\"");
    if (bad[i]) out += " stroke=\"#b3261e\" stroke-width=\"2\"";
    out += " data-note=\"" + std::to_string(track) + ":" + std::to_string(i) + "\"/>\n";
  }
}

void draw_problems(std::string& out, const Frame& frame, const RollTrack& t) {
  for (const int32_t offset : t.findings.problem_offset) {
    const int32_t n = problem_note(t.findings, offset);
    const int32_t tick = n < 0 ? 0 : t.roll.start[static_cast<std::size_t>(n)];
    out += "<path class=\"problem-mark\" d=\"M" + std::to_string(frame.x(tick)) + " " +
           std::to_string(frame.axis() + 1) + " l-4 8 h8 z\" fill=\"#b3261e\"/>\n";
  }
}

std::string start_tag(const Frame& frame, const std::vector<RollTrack>& tracks) {
  std::size_t notes = 0;
  for (const RollTrack& t : tracks)
    notes += static_cast<std::size_t>(std::count_if(t.roll.midi_key.begin(), t.roll.midi_key.end(),
                                                    [](int32_t k) { return k >= 0; }));
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  attribute(out, "width", frame.width());
  attribute(out, "height", frame.height());
  out += " viewBox=\"0 " + std::to_string(frame.top()) + " " + std::to_string(frame.width()) + " " +
         std::to_string(frame.height()) +
         "\" role=\"img\" aria-label=\"Piano roll: " + std::to_string(notes) + " notes in " +
         std::to_string(tracks.size()) + " tracks\">\n";
  return out;
}

} // namespace

std::vector<std::string> roll_parts(const std::vector<RollTrack>& tracks) {
  const Frame frame = frame_of(tracks);
  std::vector<std::string> parts;
  parts.reserve(tracks.size() + 4);
  parts.push_back(start_tag(frame, tracks));
  std::string& grid = parts.emplace_back();
  draw_rows(grid, frame);
  if (!tracks.empty()) draw_measures(grid, frame, tracks.front().roll);
  for (std::size_t track = 0; track < tracks.size(); ++track)
    draw_notes(parts.emplace_back(), frame, tracks[track], track);
  std::string& marks = parts.emplace_back();
  for (const RollTrack& t : tracks)
    draw_problems(marks, frame, t);
  parts.emplace_back("</svg>\n");
  return parts;
}

std::string roll_svg(const std::vector<RollTrack>& tracks) {
  std::string out;
  for (const std::string& part : roll_parts(tracks))
    out += part;
  return out;
}

} // namespace melodi::view
