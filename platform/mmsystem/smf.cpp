#include "platform/mmsystem/smf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <queue>
#include <utility>

namespace melodi::mmsystem {
namespace {

constexpr std::array<uint8_t, 3> kDualAuthoringId = {0x00, 0x00, 0x41};

// A forward-only reader over bytes that never reads past their end.
class Reader {
public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool at_end() const { return pos_ == bytes_.size(); }
  size_t left() const { return bytes_.size() - pos_; }
  std::optional<uint8_t> byte() {
    if (at_end()) return std::nullopt;
    return bytes_[pos_++];
  }
  std::optional<uint8_t> peek() const {
    if (at_end()) return std::nullopt;
    return bytes_[pos_];
  }
  std::optional<uint32_t> be(int width) {
    if (left() < static_cast<size_t>(width)) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
      value = value << 8 | bytes_[pos_++];
    return value;
  }
  // A variable-length quantity of at most 4 bytes.
  std::optional<uint32_t> vlq() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b = byte();
      if (!b) return std::nullopt;
      value = value << 7 | (*b & 0x7Fu);
      if ((*b & 0x80) == 0) return value;
    }
    return std::nullopt;
  }
  size_t position() const { return pos_; }
  // The bytes from position start up to where the reader is.
  std::span<const uint8_t> since(size_t start) const { return bytes_.subspan(start, pos_ - start); }
  std::optional<std::span<const uint8_t>> take(size_t n) {
    if (left() < n) return std::nullopt;
    auto part = bytes_.subspan(pos_, n);
    pos_ += n;
    return part;
  }

private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

bool is_id(std::span<const uint8_t> four, const char* id) {
  return std::memcmp(four.data(), id, 4) == 0;
}

// Data bytes that follow a channel status.
std::size_t data_bytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// One event of a track, its running status made explicit.
struct Event {
  uint32_t delta = 0;            // ticks since the track's event before
  uint8_t status = 0;            // 0xFF meta, 0xF0 or 0xF7 sysex, else a channel status
  uint8_t meta_type = 0;         // of a meta event
  std::span<const uint8_t> data; // of a meta or sysex event
  std::span<const uint8_t> rest; // what follows the status byte in the track
};

bool is_end_of_track(const Event& event) {
  return event.status == 0xFF && event.meta_type == 0x2F;
}

// The data bytes of a channel event, its status read from in or carried in running.
bool read_channel(Reader& in, uint8_t& running, Event& event) {
  if (*in.peek() & 0x80) running = *in.byte();
  if (running < 0x80) return false;
  const auto data = in.take(data_bytes(running));
  if (!data || std::ranges::any_of(*data, [](uint8_t b) { return b & 0x80; })) return false;
  event.status = running;
  event.rest = *data;
  return true;
}

// A meta event (status, type, length, data) or a sysex event (status, length, data).
bool read_system(Reader& in, Event& event) {
  event.status = *in.byte();
  const size_t rest = in.position();
  if (event.status == 0xFF) {
    const auto type = in.byte();
    if (!type) return false;
    event.meta_type = *type;
  } else if (event.status != 0xF0 && event.status != 0xF7) {
    return false;
  }
  const auto length = in.vlq();
  const auto data = length ? in.take(*length) : std::nullopt;
  if (!data) return false;
  event.data = *data;
  event.rest = in.since(rest);
  return true;
}

// Reads the next event of a track, with running, the running status, carried from the event
// before (a meta or sysex event cancels it); nullopt when the event is not whole.
std::optional<Event> read_event(Reader& in, uint8_t& running) {
  const auto delta = in.vlq();
  const auto first = in.peek();
  if (!delta || !first) return std::nullopt;
  Event event;
  event.delta = *delta;
  if (*first < 0xF0) return read_channel(in, running, event) ? std::optional(event) : std::nullopt;
  running = 0;
  return read_system(in, event) ? std::optional(event) : std::nullopt;
}

// Walks the events of one track up to its End of Track; false when they are not whole. Sets
// marked on the marker.
bool scan_track(std::span<const uint8_t> track, bool& marked) {
  Reader in(track);
  uint8_t running = 0;
  while (!in.at_end()) {
    const auto event = read_event(in, running);
    if (!event) return false;
    if (event->status == 0xFF && event->meta_type == 0x7F &&
        std::ranges::equal(event->data, kDualAuthoringId))
      marked = true;
    if (is_end_of_track(*event)) return true;
  }
  return true;
}

// A file's division and the bodies of the track chunks that its header announces.
struct Layout {
  uint16_t division = 0;
  std::vector<std::span<const uint8_t>> tracks;
};

// The layout of the file that bytes hold; nullopt when its header or a chunk is not whole.
std::optional<Layout> read_layout(std::span<const uint8_t> bytes) {
  Reader in(bytes);
  const auto id = in.take(4);
  const auto header_length = in.be(4);
  if (!id || !is_id(*id, "MThd") || !header_length || *header_length < 6) return std::nullopt;
  const auto header = in.take(*header_length);
  if (!header) return std::nullopt;
  Reader fields(*header);
  const auto format = fields.be(2), tracks = fields.be(2), division = fields.be(2);
  if (*format > 2 || *tracks == 0 || *division == 0) return std::nullopt;

  Layout layout;
  layout.division = static_cast<uint16_t>(*division);
  while (layout.tracks.size() < *tracks) {
    const auto chunk_id = in.take(4);
    const auto length = in.be(4);
    if (!chunk_id || !length) return std::nullopt;
    const auto body = in.take(*length);
    if (!body) return std::nullopt;
    if (is_id(*chunk_id, "MTrk")) layout.tracks.push_back(*body); // other kinds are skipped
  }
  return layout;
}

// A track being merged: its reader, and the event it holds at its absolute tick.
struct Cursor {
  explicit Cursor(std::span<const uint8_t> track) : in(track) {}

  Reader in;
  uint8_t running = 0;
  uint64_t tick = 0; // of the event held, or of the track's end once it has none
  Event event;

  // Moves to the next event; false at the End of Track or the end of the chunk.
  bool next() {
    const auto read = read_event(in, running);
    if (!read) return false;
    tick += read->delta;
    event = *read;
    return !is_end_of_track(event);
  }
};

void put_be(std::vector<uint8_t>& out, uint32_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

void put_vlq(std::vector<uint8_t>& out, uint32_t value) {
  int groups = 1;
  while (groups < 4 && value >> (7 * groups) != 0)
    ++groups;
  for (int group = groups - 1; group > 0; --group)
    out.push_back(static_cast<uint8_t>(0x80 | (value >> (7 * group) & 0x7F)));
  out.push_back(static_cast<uint8_t>(value & 0x7F));
}

// The events of all tracks in the order of their ticks, those of one tick in the order of
// their tracks, each with its status, then one End of Track where the longest track ended.
// A merged delta never exceeds the delta its event had in its own track.
std::vector<uint8_t> merged_events(const std::vector<std::span<const uint8_t>>& tracks) {
  std::vector<Cursor> cursors;
  using Next = std::pair<uint64_t, size_t>; // an event's tick, its track
  std::priority_queue<Next, std::vector<Next>, std::greater<>> queue;
  for (const std::span<const uint8_t> track : tracks) {
    cursors.emplace_back(track);
    if (cursors.back().next()) queue.emplace(cursors.back().tick, cursors.size() - 1);
  }
  std::vector<uint8_t> out;
  uint64_t now = 0;
  while (!queue.empty()) {
    const size_t track = queue.top().second;
    queue.pop();
    Cursor& cursor = cursors[track];
    put_vlq(out, static_cast<uint32_t>(cursor.tick - now));
    now = cursor.tick;
    out.push_back(cursor.event.status);
    out.insert(out.end(), cursor.event.rest.begin(), cursor.event.rest.end());
    if (cursor.next()) queue.emplace(cursor.tick, track);
  }
  uint64_t end = now;
  for (const Cursor& cursor : cursors)
    end = std::max(end, cursor.tick);
  put_vlq(out, static_cast<uint32_t>(end - now));
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  return out;
}

constexpr double kDefaultTempo = 500000; // microseconds a quarter note: 120 a minute

// The seconds one tick lasts at tempo (microseconds a quarter note); an SMPTE division (its top
// bit set) gives frames a second, negated, and ticks a frame, and no tempo applies. A division
// of no ticks a frame lasts nothing.
double tick_seconds(uint16_t division, double tempo) {
  if ((division & 0x8000) == 0) return tempo / 1e6 / division;
  const int ticks_a_second = -static_cast<int8_t>(division >> 8) * (division & 0xFF);
  return ticks_a_second > 0 ? 1.0 / ticks_a_second : 0;
}

} // namespace

SmfScan scan_smf(std::span<const uint8_t> bytes) {
  const auto layout = read_layout(bytes);
  if (!layout) return {};
  SmfScan scan;
  for (const std::span<const uint8_t> track : layout->tracks) {
    if (!scan_track(track, scan.dual_authored)) return {};
  }
  scan.valid = true;
  return scan;
}

std::vector<uint8_t> merge_tracks(std::span<const uint8_t> bytes) {
  const auto layout = read_layout(bytes);
  if (!layout || !scan_smf(bytes).valid) return {};
  const std::vector<uint8_t> events = merged_events(layout->tracks);
  std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
  put_be(out, 6, 4);
  put_be(out, 0, 2); // format 0
  put_be(out, 1, 2); // one track
  put_be(out, layout->division, 2);
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  put_be(out, static_cast<uint32_t>(events.size()), 4);
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

double smf_seconds(std::span<const uint8_t> bytes) {
  const std::vector<uint8_t> merged = merge_tracks(bytes);
  const auto layout = read_layout(merged);
  if (!layout) return 0;
  Reader in(layout->tracks.front());
  uint8_t running = 0;
  double tempo = kDefaultTempo, seconds = 0;
  while (const auto event = read_event(in, running)) {
    seconds += event->delta * tick_seconds(layout->division, tempo);
    if (event->status == 0xFF && event->meta_type == 0x51 && event->data.size() == 3)
      tempo = event->data[0] << 16 | event->data[1] << 8 | event->data[2];
    if (is_end_of_track(*event)) break;
  }
  return seconds;
}

std::size_t smf_notes(std::span<const uint8_t> bytes) {
  const SmfScan scan = scan_smf(bytes);
  const auto layout = read_layout(bytes);
  if (!scan.valid || !layout) return 0;
  std::size_t notes = 0;
  for (const std::span<const uint8_t> track : layout->tracks) {
    Reader in(track);
    uint8_t running = 0;
    while (const auto event = read_event(in, running)) {
      const bool sounds = !scan.dual_authored || (event->status & 0x0F) < 10;
      notes += (event->status & 0xF0) == 0x90 && event->rest[1] > 0 && sounds;
      if (is_end_of_track(*event)) break;
    }
  }
  return notes;
}

} // namespace melodi::mmsystem
