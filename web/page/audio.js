// web/page/audio.js: the speaker's samples as the page plays and writes them, and the times of
// a track's ticks.
//
//   kRate                          the speaker's sample rate, that of `melodi render`
//   audioBuffer(context, samples)  the samples as an AudioBuffer at kRate: one Float32Array
//                                  (mono), or an array of one a channel
//   pcm16(x)                       a sample as 16 bits, as `melodi render` writes it: scaled
//                                  by 2^31, clipped, rounded to the nearest (half to even),
//                                  and its upper 16 bits kept
//   wavFile(samples)               a 16-bit PCM WAV of the samples, each by pcm16
//   tickSeconds(track)             a function from a tick to seconds by the track's tempo map
//                                  (a quarter note of 500,000 us before its first change)
//   secondsTick(track)             its inverse: the tick that sounds at a time
//   playFrom(context, buffer, at, loop, when)   an AudioBufferSourceNode of buffer started at
//                                  the context's time `when` (now when left out) at `at`
//                                  seconds, looping [from, to] seconds when loop is given:
//                                  the turn goes from `to` straight to `from`, so a loop that
//                                  ends where the tune's last note ends adds no silence

export const kRate = 48000;
const kDivision = 96;
const kDefaultUs = 500000;

export function audioBuffer(context, samples) {
  const channels = samples instanceof Float32Array ? [samples] : samples;
  const buffer = context.createBuffer(channels.length, Math.max(channels[0].length, 1), kRate);
  channels.forEach((channel, i) => buffer.copyToChannel(channel, i));
  return buffer;
}

export function pcm16(x) {
  const scaled = x * 2147483648; // exact: x is a float of 24 bits
  if (scaled >= 2147483647) return 32767;
  if (scaled <= -2147483648) return -32768;
  let nearest = Math.round(scaled); // halves go up; the native rounding takes the even one
  if (nearest - scaled === 0.5 && nearest % 2 !== 0) nearest -= 1;
  return Math.floor(nearest / 65536);
}

export function wavFile(samples) {
  const bytes = new ArrayBuffer(44 + samples.length * 2);
  const view = new DataView(bytes);
  const text = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples.length * 2, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, kRate, true);
  view.setUint32(28, kRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, samples.length * 2, true);
  for (let i = 0; i < samples.length; i++) {
    view.setInt16(44 + i * 2, pcm16(samples[i]), true);
  }
  return new Uint8Array(bytes);
}

// The tempo map as spans: each from its tick and second on, at its microseconds a quarter.
function spans(track) {
  const list = [{ tick: 0, seconds: 0, us: kDefaultUs }];
  track.tempo.tick.forEach((tick, i) => {
    const last = list[list.length - 1];
    const seconds = last.seconds + ((tick - last.tick) * last.us) / kDivision / 1e6;
    list.push({ tick, seconds, us: track.tempo.us[i] });
  });
  return list;
}

export function tickSeconds(track) {
  const list = spans(track);
  return (tick) => {
    let i = list.length - 1;
    while (i > 0 && list[i].tick >= tick) i--;
    return list[i].seconds + ((tick - list[i].tick) * list[i].us) / kDivision / 1e6;
  };
}

export function secondsTick(track) {
  const list = spans(track);
  return (seconds) => {
    let i = list.length - 1;
    while (i > 0 && list[i].seconds > seconds) i--;
    return list[i].tick + ((seconds - list[i].seconds) * 1e6 * kDivision) / list[i].us;
  };
}

export function playFrom(context, buffer, at, loop, when = 0) {
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  if (loop) {
    source.loop = true;
    [source.loopStart, source.loopEnd] = loop;
  }
  source.start(when, at);
  return source;
}
