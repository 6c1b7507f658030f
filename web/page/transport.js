// web/page/transport.js: what the transport plays and where it is: the voice's sound made from
// the tune (the speaker's, or the GM voice's as it is made), the loop, play, pause, stop, the
// place, and the notes that sound at it.
//
//   const transport = new Transport(melodi, page)
//     page.state()        the page's tune as it last read it: { tracks, notes, speaker, error }
//     page.choices()      { voice, loop, selection: [from, to], tracks (the GM voice's), key }
//                         (key: what else makes the sound, e.g. the text and adjustments)
//     page.status(text), page.light(notes), page.playhead(tick or null), page.clock(seconds),
//     page.label('Play' | 'Pause')   what the page shows of it
//   transport.play(at)    plays, or pauses what plays; at (seconds) starts it there
//   transport.playTick(tick)   plays from a tick of the first track
//   transport.stop(), transport.seekTick(tick)
//   transport.speakerSamples()   the speaker's samples of the tune, or null (said why)
import { audioBuffer, kRate, secondsTick, tickSeconds } from './audio.js';
import { renderGm } from './gm.js';
import { Growing, Player } from './player.js';

// The tick where a list of notes ends.
const endOf = (notes) => notes.reduce((end, n) => Math.max(end, n.start + n.ticks), 0);

export class Transport {
  #melodi;
  #page;
  #player = new Player();
  #sound = null; // the sound made last: { key, audio, timing (a track), notes, voice }
  #startAt = 0; // where Play starts when nothing is paused, in seconds
  #request = 0; // the last play asked for: a GM render outrun by an edit or another play is dropped
  #lit = [];

  constructor(melodi, page) {
    this.#melodi = melodi;
    this.#page = page;
    this.#player.onended = () => this.stop();
  }

  speakerSamples() {
    if (this.#page.state().error === -1) return null;
    const samples = this.#melodi.speaker(kRate);
    if (typeof samples === 'number') {
      this.#page.status(this.#melodi.errorText(samples) ?? `The speaker refused (${samples}).`);
      return null;
    }
    return samples;
  }

  // The first track's timing in the voice chosen: the speaker decodes it afresh.
  #timing() {
    const state = this.#page.state();
    return this.#page.choices().voice === 'speaker' ? state.speaker : state.tracks[0];
  }

  // What the voice chosen plays: the speaker, which plays the first track as Play decodes it, or
  // the GM voice, which plays the MIDI image (timed by its first track) with the tracks muted
  // left out. The sound made last is kept while nothing changes.
  async #voiceSound() {
    const { voice, tracks: chosen, key: more } = this.#page.choices();
    const state = this.#page.state();
    const tracks = voice === 'speaker' ? [0] : chosen;
    const key = JSON.stringify([voice, tracks, more]);
    if (this.#sound?.key === key) return this.#sound;
    if (voice === 'speaker') {
      const samples = this.speakerSamples();
      return samples && { key, audio: audioBuffer(this.#player.context, samples),
        timing: state.speaker, notes: [state.speaker.notes], voice };
    }
    if (state.error !== 0) {
      this.#page.status(this.#melodi.errorText(state.error) ?? 'No MIDI file to play.');
      return null;
    }
    this.#page.status('Preparing the GM voice…');
    try {
      const audio = await this.#gmSound(tracks);
      return { key, audio, timing: state.tracks[0],
        notes: tracks.map((i) => state.tracks[i].notes), voice };
    } catch (error) {
      this.#page.status(`The GM voice cannot play: ${error.message}.`);
      return null;
    }
  }

  // The GM voice's sound, growing: ready to play when its first second is made. A render that
  // fails while its sound plays stops it, saying why.
  #gmSound(tracks) {
    const growing = new Growing();
    const context = this.#player.context;
    const made = renderGm(this.#melodi.midi(), kRate, tracks,
      (part) => growing.add(audioBuffer(context, part))).then(() => growing.finish(context));
    made.catch((error) => {
      if (this.#sound?.audio !== growing || this.#player.state === 'stopped') return;
      this.stop();
      this.#page.status(`The GM voice stopped: ${error.message}.`);
    });
    return new Promise((resolve, reject) => {
      const ready = () => {
        unwatch();
        resolve(growing);
      };
      const unwatch = growing.watch({ part: ready, whole: ready });
      made.catch(reject);
    });
  }

  // The loop's bounds in seconds: the whole tune up to the end of its last note, or the notes
  // of any track that the selection touches.
  #loop(seconds, notes) {
    const { loop, selection: [from, to] } = this.#page.choices();
    if (loop === 'off') return null;
    const whole = [0, seconds(endOf(notes.flat()))];
    if (loop === 'tune') return whole;
    const chosen = this.#page.state().notes
      .filter((n) => n.to > from && n.from < Math.max(to, from + 1));
    if (chosen.length === 0) return whole;
    const first = Math.min(...chosen.map((n) => n.start));
    return [seconds(first), seconds(endOf(chosen))];
  }

  async play(from) {
    const player = this.#player;
    if (player.state === 'playing' && from === undefined) return this.#pause();
    if (player.state === 'paused' && from === undefined && this.#sound) {
      player.resume();
      return this.#playing();
    }
    const request = ++this.#request;
    const made = await this.#voiceSound();
    if (!made || request !== this.#request) return;
    this.#sound = made;
    const loop = this.#loop(tickSeconds(made.timing), made.notes);
    let at = from ?? this.#startAt;
    if (loop && (at < loop[0] || at >= loop[1])) at = loop[0];
    player.play(made.audio, at, loop);
    document.body.dataset.loop = loop ? loop.join(' ') : '';
    this.#playing();
  }

  playTick(tick) {
    return this.play(tickSeconds(this.#timing())(tick));
  }

  #playing() {
    this.#page.label('Pause');
    this.#page.status(this.#sound.voice === 'speaker' ? 'Playing on the speaker.'
      : 'Playing the GM voice.');
    requestAnimationFrame(() => this.#follow());
  }

  #pause() {
    this.#player.pause();
    this.#startAt = this.#player.time;
    this.#page.label('Play');
    this.#page.status('Paused.');
  }

  // The notes that sound now, lit in the text and the roll, the playhead and the clock.
  #follow() {
    const [player, sound] = [this.#player, this.#sound];
    if (player.state === 'stopped' || !sound) return;
    const at = player.time;
    const tick = secondsTick(sound.timing)(at) + 1e-6; // a note's own start, not its neighbour's end
    const notes = sound.notes.map((list) => list.find(
      (n) => n.key >= 0 && tick >= n.start && tick < n.start + n.ticks)).filter(Boolean);
    // The speaker's first track is decoded afresh; its notes stand for those of track 1.
    const tracks = this.#page.state().tracks;
    const lit = notes.map((n) => tracks[n.track]?.notes[n.index]).filter(Boolean);
    if (lit.length !== this.#lit.length || lit.some((n, i) => n !== this.#lit[i])) {
      this.#lit = lit;
      this.#page.light(lit);
    }
    this.#page.playhead(tick);
    this.#page.clock(at);
    if (player.state === 'playing') requestAnimationFrame(() => this.#follow());
  }

  stop() {
    this.#request++;
    const was = this.#player.state;
    this.#player.stop();
    this.#startAt = 0;
    delete document.body.dataset.loop;
    this.#page.playhead(null);
    this.#page.clock(0);
    this.#page.label('Play');
    if (was === 'stopped') return;
    this.#lit = [];
    this.#page.light([]);
    this.#page.status('');
  }

  // Moves the place of playback to a tick of the first track, playing on if it played.
  seekTick(tick) {
    const timing = this.#timing();
    if (!timing) return;
    const seconds = tickSeconds(timing)(tick);
    this.#startAt = seconds;
    if (this.#player.state === 'stopped') {
      this.#page.playhead(tick);
      this.#page.clock(seconds);
    } else {
      this.#player.seek(seconds);
      this.#follow();
    }
  }

  // The place, as a tick of the first track: where Play would start, or where it plays.
  get tick() {
    const timing = this.#timing();
    const seconds = this.#player.state === 'stopped' ? this.#startAt : this.#player.time;
    return timing ? secondsTick(timing)(seconds) : 0;
  }

  get playing() {
    return this.#player.state !== 'stopped';
  }
}
