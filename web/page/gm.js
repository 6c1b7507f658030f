// web/page/gm.js: the GM voice: the tune's MIDI image played by FluidSynth (js-synthesizer,
// loaded on first use) with the SoundFont the server serves at /soundfont.sf2, rendered whole.
// One synthesizer holds the SoundFont from its first use on: loading it again for every render
// took seconds and left a copy of it in the synthesizer's memory each time.
//
//   renderGm(midi, rate, tracks, onPart)   the image's sound at rate Hz: [left, right]
//                          Float32Arrays; tracks, when given, the indices of the image's tracks
//                          that sound (the others' notes are silenced); onPart, when given, is
//                          called with each second of the sound ([left, right]) as it is made,
//                          so that playing can start before the whole (and null is returned);
//                          throws an Error that says why when the voice cannot be had, or when
//                          a later render began before this one ended; the synthesizer keeps
//                          the rate of its first render
//   prepareGm(rate)        makes the synthesizer and loads the SoundFont now, so that the first
//                          Play need not wait for them
//
// It ends as `melodi render --device sequencer` ends, and two settings make it sound as that does: FluidSynth's own gain
// of 0.2 (js-synthesizer's default is louder), and channels 11 to 16 left out, where the image
// repeats each note for other players.

const kBlock = 512;
const kFirstDropped = 10; // channel 11, counted from 0
const kQuiet = 1e-4; // a block whose peak stays below this is silence (-80 dB)
const kLongestTail = 1; // seconds of release rendered after the sequence ends

let loading = null;

function script(src) {
  return new Promise((resolve, reject) => {
    const element = document.createElement('script');
    element.src = src;
    element.addEventListener('load', resolve);
    element.addEventListener('error', () => reject(new Error(`${src} is not installed`)));
    document.head.append(element);
  });
}

// The SoundFont, kept in the page's own store between loads and revalidated with its ETag at
// each (the server answers 304 while it is the same file): a browser's HTTP cache keeps no
// file as large as a GM SoundFont, so without the store every load fetched all of it again.
// Where the store cannot be had or written, the SoundFont is fetched as it is.
async function keptFetch(path) {
  const store = await globalThis.caches?.open('melodi-served').catch(() => null);
  const kept = await store?.match(path).catch(() => undefined);
  const tag = kept?.headers.get('ETag');
  const response = await fetch(path, {
    cache: 'no-store', headers: tag ? { 'If-None-Match': tag } : {},
  });
  if (response.status === 304 && kept) return kept;
  if (response.ok && store && response.headers.get('ETag'))
    store.put(path, response.clone()).catch(() => {});
  return response;
}

async function load(rate) {
  await script('libfluidsynth-2.4.6.js');
  await script('js-synthesizer.min.js');
  await globalThis.JSSynth.waitForReady();
  globalThis.JSSynth.disableLogging();
  const font = await keptFetch('soundfont.sf2');
  if (!font.ok) throw new Error('the server has no SoundFont');
  const synth = new globalThis.JSSynth.Synthesizer();
  synth.init(rate, { initialGain: 0.2 });
  await synth.loadSFont(await font.arrayBuffer());
  return { synth, rate };
}

// A variable-length quantity of a MIDI file at `at`: [value, the offset after it].
function quantity(bytes, at) {
  let value = 0;
  for (;;) {
    const byte = bytes[at++];
    value = (value << 7) | (byte & 0x7f);
    if (byte < 0x80) return [value, at];
  }
}

// A copy of the image with every Note On of the tracks not listed made silent (velocity 0).
function silenced(midi, tracks) {
  const bytes = midi.slice();
  let at = 14;
  for (let track = 0; at + 8 <= bytes.length; track++) {
    const end = at + 8 + new DataView(bytes.buffer, at + 4, 4).getUint32(0);
    if (!tracks.includes(track)) silenceTrack(bytes, at + 8, end);
    at = end;
  }
  return bytes;
}

function silenceTrack(bytes, at, end) {
  let status = 0;
  while (at < end) {
    [, at] = quantity(bytes, at);
    if (bytes[at] >= 0x80) status = bytes[at++];
    if (status === 0xff) {
      const [length, next] = quantity(bytes, at + 1);
      at = next + length;
    } else if (status === 0xf0 || status === 0xf7) {
      const [length, next] = quantity(bytes, at);
      at = next + length;
    } else {
      const kind = status & 0xf0;
      if (kind === 0x90) bytes[at + 1] = 0;
      at += kind === 0xc0 || kind === 0xd0 ? 1 : 2;
    }
  }
}

// The player goes on for a grace time after the last event; the sequence ends at its last tick.
async function sequencePlaying(synth) {
  if (!synth.isPlayerPlaying()) return false;
  const total = await synth.retrievePlayerTotalTicks(); // 0 until the file has been read
  return total === 0 || (await synth.retrievePlayerCurrentTick()) < total;
}

// Blocks joined into [left, right].
function joined(blocks) {
  const side = (i) => {
    const all = new Float32Array(blocks.length * kBlock);
    blocks.forEach((block, at) => all.set(block[i], at * kBlock));
    return all;
  };
  return [side(0), side(1)];
}

// The sequence, then its release until it falls silent or kLongestTail has passed: all of it,
// or, given onPart, each second of it given to onPart as it is made (and null returned), with
// the page's other work let in between. A render that a later one has replaced stops there.
async function renderAll(synth, rate, onPart, replaced) {
  let blocks = [];
  const part = Math.ceil(rate / kBlock);
  for (let tail = 0; ; ) {
    const sequence = await sequencePlaying(synth);
    const block = [new Float32Array(kBlock), new Float32Array(kBlock)];
    synth.render(block);
    blocks.push(block);
    const peak = Math.max(...block.map((side) => side.reduce((m, v) => Math.max(m, Math.abs(v)), 0)));
    const last = !sequence && (peak < kQuiet || (tail += kBlock) >= kLongestTail * rate);
    if (onPart && (last || blocks.length === part)) {
      onPart(joined(blocks));
      blocks = [];
      if (!last) await new Promise((resolve) => setTimeout(resolve));
      if (replaced()) throw new Error('a later render replaced it');
    }
    if (last) return onPart ? null : joined(blocks);
  }
}

const dropRepeats = (_, __, event) => event.getChannel() >= kFirstDropped;
let rendering = Promise.resolve(); // one render at a time on the one synthesizer

let latest = 0; // the number of the render asked for last

export function renderGm(midi, rate, tracks, onPart) {
  const image = tracks ? silenced(midi, tracks) : midi.slice();
  const mine = ++latest;
  const render = rendering.then(() => renderOne(image, rate, onPart, () => mine !== latest));
  rendering = render.catch(() => {});
  return render;
}

// The synthesizer with its SoundFont, made once.
function synthesizer(rate) {
  loading ??= load(rate).catch((error) => {
    loading = null;
    throw error;
  });
  return loading;
}

export function prepareGm(rate) {
  synthesizer(rate).catch(() => {}); // a render asked for later says why it failed
}

async function renderOne(image, rate, onPart, replaced) {
  const { synth, rate: made } = await synthesizer(rate);
  if (made !== rate) throw new Error(`the synthesizer runs at ${made} Hz, not ${rate}`);
  await synth.resetPlayer();
  synth.midiSystemReset();
  await synth.addSMFDataToPlayer(image.buffer);
  synth.hookPlayerMIDIEvents(dropRepeats);
  await synth.playPlayer();
  return renderAll(synth, rate, onPart, replaced);
}
