// web/page/player.js: the transport's clock: one sound played, paused, resumed, sought and
// looped, with the time it is at. A sound is an AudioBuffer, or a Growing one that is still
// being made: its parts play one after the other as they come, each at its own time, so that
// playing starts with the first part; a loop turns to the whole once it is there.
//
//   const player = new Player(context)   plays in context (an AudioContext or an offline one),
//                                  or in an AudioContext made on first use when none is given
//   player.play(sound, at, loop)   plays sound from `at` seconds, looping [from, to] when loop
//                                  is given; stops what played before
//   player.pause()                 keeps the place; player.resume() goes on from it
//   player.seek(seconds)           moves the place, playing on if it played
//   player.stop()                  stops and forgets the sound
//   player.time                    the place in seconds (in the loop when it loops)
//   player.state                   'stopped', 'playing' or 'paused'
//   player.onended                 called when the sound ends by itself
//   player.context                 the AudioContext it plays in (made on first use)
//
//   const sound = new Growing()    sound.add(part) a next part (an AudioBuffer);
//                                  sound.finish(context) joins them into sound.whole
import { playFrom } from './audio.js';

export class Growing {
  parts = [];
  whole = null;
  #watchers = new Set();

  add(part) {
    this.parts.push(part);
    for (const watcher of this.#watchers) watcher.part(part);
  }

  // The parts joined into one AudioBuffer of the context, which takes their place.
  finish(context) {
    const [first] = this.parts;
    const length = this.parts.reduce((sum, part) => sum + part.length, 0);
    const whole = context.createBuffer(first.numberOfChannels, length, first.sampleRate);
    let at = 0;
    for (const part of this.parts) {
      for (let c = 0; c < part.numberOfChannels; c++) whole.copyToChannel(part.getChannelData(c), c, at);
      at += part.length;
    }
    this.whole = whole;
    this.parts = [];
    for (const watcher of this.#watchers) watcher.whole(whole);
  }

  watch(watcher) {
    this.#watchers.add(watcher);
    return () => this.#watchers.delete(watcher);
  }
}

export class Player {
  #context = null;
  #sound = null;
  #sources = [];
  #unwatch = null;
  #loop = null;
  #startedAt = 0; // the context's time when the place was #from
  #from = 0;
  state = 'stopped';
  onended = null;

  constructor(context = null) {
    this.#context = context;
  }

  get #whole() {
    return this.#sound instanceof Growing ? this.#sound.whole : this.#sound;
  }

  get time() {
    if (this.state !== 'playing') return this.#from;
    const at = this.#from + this.#context.currentTime - this.#startedAt;
    const loop = this.#loop;
    if (!loop || at < loop[1]) return Math.min(at, this.#whole?.duration ?? Infinity);
    return loop[0] + ((at - loop[0]) % (loop[1] - loop[0]));
  }

  get context() {
    this.#context ??= new AudioContext();
    return this.#context;
  }

  play(sound, at, loop) {
    this.#halt();
    this.#sound = sound;
    this.#loop = loop;
    this.#from = at;
    this.resume();
  }

  resume() {
    if (!this.#sound || this.state === 'playing') return;
    const context = this.context;
    if (context instanceof AudioContext) context.resume(); // a page's sound waits for a gesture
    this.#startedAt = context.currentTime;
    this.state = 'playing';
    const whole = this.#whole;
    if (whole) this.#add(playFrom(context, whole, this.#from, this.#loop), () => true);
    else this.#chain(this.#sound);
  }

  // Each part at the time it plays from the place, up to the loop's end; at the loop's end,
  // the whole, looping, once it has come.
  #chain(sound) {
    const [context, at, loop, started] = [this.context, this.#from, this.#loop, this.#startedAt];
    const turn = loop ? started + loop[1] - at : Infinity;
    let begin = 0; // where the next part begins in the sound
    const part = (buffer) => {
      const start = begin;
      begin += buffer.duration;
      if (begin <= at || (loop && start >= loop[1])) return;
      const when = started + start - at;
      const from = Math.max(when, context.currentTime);
      const source = playFrom(context, buffer, from - when, null, from);
      if (turn < when + buffer.duration) source.stop(turn);
      this.#add(source, () => !loop && sound.whole !== null && source === this.#sources.at(-1));
    };
    const whole = (buffer) => {
      if (!loop) return;
      const from = Math.max(turn, context.currentTime);
      const place = loop[0] + ((from - turn) % (loop[1] - loop[0]));
      this.#add(playFrom(context, buffer, place, loop, from), () => false);
    };
    sound.parts.forEach(part);
    this.#unwatch = sound.watch({ part, whole });
  }

  // A source played; `ends` says whether its end is the sound's.
  #add(source, ends) {
    source.addEventListener('ended', () => {
      if (!this.#sources.includes(source) || !ends()) return;
      this.stop();
      this.onended?.();
    });
    this.#sources.push(source);
  }

  pause() {
    if (this.state !== 'playing') return;
    this.#from = this.time;
    this.#halt();
    this.state = 'paused';
  }

  seek(seconds) {
    const playing = this.state === 'playing';
    this.#halt();
    this.#from = Math.max(0, seconds);
    if (playing) this.resume();
    else if (this.#sound) this.state = 'paused';
  }

  stop() {
    this.#halt();
    this.#sound = null;
    this.#from = 0;
    this.state = 'stopped';
  }

  #halt() {
    const sources = this.#sources;
    this.#sources = [];
    for (const source of sources) source.stop();
    this.#unwatch?.();
    this.#unwatch = null;
    if (this.state === 'playing') this.state = 'paused';
  }
}
