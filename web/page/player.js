// web/page/player.js: the transport's clock: one sound played, paused, resumed, sought and
// looped, with the time it is at.
//
//   const player = new Player()
//   player.play(buffer, at, loop)  plays buffer (an AudioBuffer) from `at` seconds, looping
//                                  [from, to] when loop is given; stops what played before
//   player.pause()                 keeps the place; player.resume() goes on from it
//   player.seek(seconds)           moves the place, playing on if it played
//   player.stop()                  stops and forgets the sound
//   player.time                    the place in seconds (in the loop when it loops)
//   player.state                   'stopped', 'playing' or 'paused'
//   player.onended                 called when the sound ends by itself
import { playFrom } from './audio.js';

export class Player {
  #context = null;
  #source = null;
  #buffer = null;
  #loop = null;
  #startedAt = 0; // the context's time when the place was #from
  #from = 0;
  state = 'stopped';
  onended = null;

  get time() {
    if (this.state !== 'playing') return this.#from;
    const at = this.#from + this.#context.currentTime - this.#startedAt;
    const loop = this.#loop;
    if (!loop || at < loop[1]) return Math.min(at, this.#buffer.duration);
    return loop[0] + ((at - loop[0]) % (loop[1] - loop[0]));
  }

  get context() {
    this.#context ??= new AudioContext();
    return this.#context;
  }

  play(buffer, at, loop) {
    this.#halt();
    this.#buffer = buffer;
    this.#loop = loop;
    this.#from = at;
    this.resume();
  }

  resume() {
    if (!this.#buffer || this.state === 'playing') return;
    const context = this.context;
    context.resume();
    const source = playFrom(context, this.#buffer, this.#from, this.#loop);
    source.addEventListener('ended', () => {
      if (this.#source !== source) return;
      this.stop();
      this.onended?.();
    });
    this.#source = source;
    this.#startedAt = context.currentTime;
    this.state = 'playing';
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
    else if (this.#buffer) this.state = 'paused';
  }

  stop() {
    this.#halt();
    this.#buffer = null;
    this.#from = 0;
    this.state = 'stopped';
  }

  #halt() {
    const source = this.#source;
    this.#source = null;
    source?.stop();
    if (this.state === 'playing') this.state = 'paused';
  }
}
