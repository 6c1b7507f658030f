// web/melodi.mjs: melodi.wasm for a page or for node: loads the module and reads its results
// (web/module.h) as typed arrays over its memory.
//
//   const melodi = await load(bytes)    bytes: the module's file (ArrayBuffer or typed array)
//   melodi.setText(text)                the tune (a string); Error of `melodi midi`: 0, 20003,
//                                       20009, or -1 for more than 65,535 bytes of UTF-8
//   melodi.setBytes(bytes)              the same with the UTF-8 bytes themselves
//   melodi.tracks(), melodi.speakerTrack()   the columns of every track, of the speaker's
//   melodi.remarks()                    what the MIDI file makes of the tracks that their
//                                       notation does not show, as `melodi check` notes it:
//                                       [{ offset (UTF-16, in the text), text }]
//   melodi.midi()                       a copy of the MIDI image (empty without one)
//   melodi.rollParts()                  the piano roll of the tracks, an SVG document, in its
//                                       pieces (strings; web/module.h): joined, the document
//   melodi.score()                      the score of the tune as a MusicXML document (a string)
//   melodi.adjust(semitones, tempo)     the playback adjustments; melodi.refused() the bits
//   melodi.speaker(rate)                every sample of the speaker at rate Hz, one Float32Array,
//                                       or the Error of Play (a number; -1 for a rate out of
//                                       range)
//   melodi.errorText(code), melodi.infoText(code)
// A track's arrays are views of the module's memory, good until the next call on melodi.

const kTrackWords = 27;
const kTextMax = 65535;

const kColumns = [
  ['offset', 12], ['key', 13], ['length', 14], ['flags', 15], ['tempo', 16],
  ['volume', 17], ['measure', 18], ['start', 19], ['ticks', 20], ['sound', 21],
];

export async function load(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  instance.exports._initialize();
  return new Melodi(instance.exports);
}

class Melodi {
  #x;
  #encoder = new TextEncoder();

  constructor(exports) {
    this.#x = exports;
  }

  #memory() {
    return this.#x.memory.buffer;
  }

  setText(text) {
    const room = new Uint8Array(this.#memory(), this.#x.melodi_text_buffer(), kTextMax);
    const { read, written } = this.#encoder.encodeInto(text, room);
    if (read < text.length) return -1;
    return this.#x.melodi_set_text(written);
  }

  setBytes(bytes) {
    if (bytes.length > kTextMax) return -1;
    new Uint8Array(this.#memory(), this.#x.melodi_text_buffer(), kTextMax).set(bytes);
    return this.#x.melodi_set_text(bytes.length);
  }

  #track(pointer) {
    const memory = this.#memory();
    const w = new Int32Array(memory, pointer, kTrackWords);
    const column = (at, count) => new Int32Array(memory, w[at], count);
    const notes = {};
    for (const [name, at] of kColumns) notes[name] = column(at, w[11]);
    return {
      start: w[0], end: w[1], key: w[2], timeSigTop: w[3], timeSigBot: w[4], hold: w[5],
      debug: w[6], measureCount: w[7],
      problems: { code: column(9, w[8]), offset: column(10, w[8]) },
      notes,
      measureStart: column(23, w[22]),
      tempo: { tick: column(25, w[24]), us: column(26, w[24]) },
    };
  }

  tracks() {
    const count = this.#x.melodi_track_count();
    return Array.from({ length: count }, (_, i) => this.#track(this.#x.melodi_track_at(i)));
  }

  remarks() {
    const count = this.#x.melodi_remark_count();
    return Array.from({ length: count }, (_, i) => ({
      offset: this.#x.melodi_remark_offset(i), text: this.#string(this.#x.melodi_remark_text(i)),
    }));
  }

  speakerTrack() {
    return this.#track(this.#x.melodi_speaker_track());
  }

  rollParts() {
    const count = this.#x.melodi_roll_draw();
    return Array.from({ length: count }, (_, i) => this.#string(this.#x.melodi_roll_part(i)));
  }

  score() {
    return this.#string(this.#x.melodi_score_draw());
  }

  midi() {
    const size = this.#x.melodi_midi_size();
    return new Uint8Array(this.#memory(), this.#x.melodi_midi_data(), size).slice();
  }

  adjust(semitones, tempo) {
    return this.#x.melodi_adjust(semitones, tempo);
  }

  refused() {
    return this.#x.melodi_refused();
  }

  speaker(rate) {
    const error = this.#x.melodi_speaker_start(rate);
    if (error !== 0) return error;
    const chunk = this.#x.melodi_speaker_chunk();
    const parts = [];
    let total = 0;
    for (let n; (n = this.#x.melodi_speaker_render(chunk)) > 0; total += n)
      parts.push(new Float32Array(this.#memory(), this.#x.melodi_speaker_samples(), n).slice());
    const samples = new Float32Array(total);
    let at = 0;
    for (const part of parts) {
      samples.set(part, at);
      at += part.length;
    }
    return samples;
  }

  #string(pointer) {
    if (pointer === 0) return null;
    const bytes = new Uint8Array(this.#memory(), pointer);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  errorText(code) {
    return this.#string(this.#x.melodi_error_text(code));
  }

  infoText(code) {
    return this.#string(this.#x.melodi_info_text(code));
  }
}
