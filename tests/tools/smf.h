// A strict reader of the Standard MIDI Files this project writes, for tests and the fuzzer:
// it checks the structure and gives the events, and dumps a file as readable text.
//
//   ReadSmf(bytes, error)  the file's header and tracks, or nullopt with error set when the
//                          structure is broken: a bad header, chunk lengths that do not add up
//                          to the file, a malformed event, running status, a data byte of 128
//                          or more, a track not closed by End of Track, a Note On without its
//                          velocity-0 Note On (or a second one while the note sounds)
//   DumpSmf(smf)           one line per chunk and per event: offset, delta, event, bytes
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/bytes.h"

namespace melodi::test {

struct SmfEvent {
  std::size_t offset; // of the delta time, from the file's start
  uint32_t delta;     // ticks
  uint32_t tick;      // ticks from the track's start
  uint8_t status;     // 0xFF for a meta event
  uint8_t meta_type;  // for meta events
  Bytes data;         // the data bytes (a meta event's without its type and length)
  std::size_t size;   // bytes of the whole event, delta time included
};

struct SmfTrack {
  std::size_t offset;
  uint32_t length;
  std::vector<SmfEvent> events;
};

struct Smf {
  uint16_t format;
  uint16_t track_count;
  uint16_t division;
  std::vector<SmfTrack> tracks;
};

namespace smf_detail {

class Cursor {
public:
  Cursor(const Bytes& b, std::size_t at, std::size_t end) : b_(b), at_(at), end_(end) {}
  bool more() const { return at_ < end_; }
  std::size_t at() const { return at_; }
  bool byte(uint8_t& out) {
    if (at_ >= end_) return false;
    out = b_[at_++];
    return true;
  }
  bool varlen(uint32_t& out) {
    out = 0;
    for (int n = 0; n < 4; ++n) {
      uint8_t c;
      if (!byte(c)) return false;
      out = out << 7 | (c & 0x7F);
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }

private:
  const Bytes& b_;
  std::size_t at_, end_;
};

inline uint32_t Big(const Bytes& b, std::size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

inline int DataBytes(uint8_t status) {
  switch (status & 0xF0) {
  case 0xC0:
  case 0xD0: return 1;
  default: return 2;
  }
}

// Reads one event at c; error set when it is malformed.
inline bool ReadEvent(Cursor& c, uint32_t& tick, SmfEvent& e, std::string& error) {
  e.offset = c.at();
  if (!c.varlen(e.delta)) return error = "bad delta time", false;
  tick += e.delta;
  e.tick = tick;
  if (!c.byte(e.status) || e.status < 0x80) return error = "no status byte", false;
  if (e.status == 0xFF) {
    uint32_t length;
    if (!c.byte(e.meta_type) || e.meta_type >= 0x80 || !c.varlen(length))
      return error = "bad meta event", false;
    for (uint32_t n = 0; n < length; ++n) {
      uint8_t d;
      if (!c.byte(d)) return error = "meta event past the chunk", false;
      e.data.push_back(d);
    }
  } else if (e.status >= 0xF0) {
    return error = "system event", false;
  } else {
    for (int n = 0; n < DataBytes(e.status); ++n) {
      uint8_t d;
      if (!c.byte(d)) return error = "channel event past the chunk", false;
      if (d >= 0x80) return error = "data byte of 128 or more", false;
      e.data.push_back(d);
    }
  }
  e.size = c.at() - e.offset;
  return true;
}

// Every Note On (velocity above 0) ends in a velocity-0 Note On before the next of its kind.
inline bool NotesMatch(const SmfTrack& track, std::string& error) {
  std::set<std::pair<int, int>> sounding; // channel, note
  for (const SmfEvent& e : track.events) {
    if ((e.status & 0xF0) == 0x80) return error = "Note Off status", false;
    if ((e.status & 0xF0) != 0x90) continue;
    std::pair<int, int> key{e.status & 0x0F, e.data[0]};
    if (e.data[1] != 0 && !sounding.insert(key).second) return error = "note on twice", false;
    if (e.data[1] == 0 && sounding.erase(key) == 0) return error = "note off of no note", false;
  }
  if (!sounding.empty()) return error = "note left sounding", false;
  return true;
}

inline bool ReadTrack(const Bytes& b, std::size_t at, SmfTrack& track, std::string& error) {
  if (b.size() - at < 8 || Big(b, at, 4) != 0x4D54726B) return error = "no MTrk chunk", false;
  track.offset = at;
  track.length = Big(b, at + 4, 4);
  if (track.length > b.size() - at - 8) return error = "chunk length past the file", false;
  Cursor c(b, at + 8, at + 8 + track.length);
  uint32_t tick = 0;
  bool ended = false;
  while (c.more()) {
    if (ended) return error = "events after End of Track", false;
    SmfEvent e{};
    if (!ReadEvent(c, tick, e, error)) return false;
    ended = e.status == 0xFF && e.meta_type == 0x2F;
    if (ended && !e.data.empty()) return error = "End of Track with data", false;
    track.events.push_back(std::move(e));
  }
  if (!ended) return error = "no End of Track", false;
  return NotesMatch(track, error);
}

} // namespace smf_detail

inline std::optional<Smf> ReadSmf(const Bytes& b, std::string& error) {
  using smf_detail::Big;
  if (b.size() < 14 || Big(b, 0, 4) != 0x4D546864 || Big(b, 4, 4) != 6)
    return error = "bad header", std::nullopt;
  Smf smf{static_cast<uint16_t>(Big(b, 8, 2)),
          static_cast<uint16_t>(Big(b, 10, 2)),
          static_cast<uint16_t>(Big(b, 12, 2)),
          {}};
  if (smf.format > 1 || (smf.format == 0 && smf.track_count != 1))
    return error = "bad format", std::nullopt;
  std::size_t at = 14;
  while (at < b.size()) {
    SmfTrack track;
    if (!smf_detail::ReadTrack(b, at, track, error)) return std::nullopt;
    at += 8 + track.length;
    smf.tracks.push_back(std::move(track));
  }
  if (smf.tracks.size() != smf.track_count) return error = "wrong track count", std::nullopt;
  return smf;
}

namespace smf_detail {

inline std::string Describe(const SmfEvent& e) {
  char text[64];
  int channel = (e.status & 0x0F) + 1;
  switch (e.status == 0xFF ? e.meta_type | 0x100 : e.status & 0xF0) {
  case 0x17F: return "sequencer-specific";
  case 0x12F: return "end of track";
  case 0x151:
    std::snprintf(text, sizeof text, "tempo %u us per quarter note", Big(e.data, 0, 3));
    return text;
  case 0x158:
    std::snprintf(text, sizeof text, "time signature %d/%d", e.data[0], 1 << e.data[1]);
    return text;
  case 0x90:
    std::snprintf(text, sizeof text, "ch%d note %d %s", channel, e.data[0],
                  e.data[1] ? "on" : "off");
    return text;
  case 0xB0:
    std::snprintf(text, sizeof text, "ch%d controller %d = %d", channel, e.data[0], e.data[1]);
    return text;
  case 0xC0: std::snprintf(text, sizeof text, "ch%d program %d", channel, e.data[0]); return text;
  default: return "other";
  }
}

} // namespace smf_detail

inline std::string DumpSmf(const Smf& smf, const Bytes& b) {
  char line[160];
  std::snprintf(line, sizeof line, "0000  MThd  format %d, %d tracks, %d ticks per quarter note\n",
                smf.format, smf.track_count, smf.division);
  std::string text = line;
  for (const SmfTrack& track : smf.tracks) {
    std::snprintf(line, sizeof line, "%04zX  MTrk  length %u\n", track.offset, track.length);
    text += line;
    for (const SmfEvent& e : track.events) {
      const auto from = b.begin() + static_cast<std::ptrdiff_t>(e.offset);
      Bytes raw(from, from + static_cast<std::ptrdiff_t>(e.size));
      std::snprintf(line, sizeof line, "%04zX  +%-4u @%-5u %-32s %s\n", e.offset, e.delta, e.tick,
                    smf_detail::Describe(e).c_str(), ToHex(raw).c_str());
      text += line;
    }
  }
  return text;
}

} // namespace melodi::test
