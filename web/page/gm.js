// web/page/gm.js: the GM voice: the tune's MIDI image played by FluidSynth (js-synthesizer,
// loaded on first use) with the SoundFont the server serves at /soundfont.sf2, rendered whole.
//
//   renderGm(midi, rate)   the image's sound at rate Hz: [left, right] Float32Arrays; throws
//                          an Error that says why when the voice cannot be had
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

async function load() {
  await script('libfluidsynth-2.4.6.js');
  await script('js-synthesizer.min.js');
  await globalThis.JSSynth.waitForReady();
  globalThis.JSSynth.disableLogging();
  const font = await fetch('soundfont.sf2');
  if (!font.ok) throw new Error('the server has no SoundFont');
  return font.arrayBuffer();
}

// The player goes on for a grace time after the last event; the sequence ends at its last tick.
async function sequencePlaying(synth) {
  if (!synth.isPlayerPlaying()) return false;
  const total = await synth.retrievePlayerTotalTicks(); // 0 until the file has been read
  return total === 0 || (await synth.retrievePlayerCurrentTick()) < total;
}

// The sequence, then its release until it falls silent or kLongestTail has passed.
async function renderAll(synth, rate) {
  const blocks = [];
  for (let tail = 0; ; ) {
    const sequence = await sequencePlaying(synth);
    const block = [new Float32Array(kBlock), new Float32Array(kBlock)];
    synth.render(block);
    blocks.push(block);
    const peak = Math.max(...block.map((side) => side.reduce((m, v) => Math.max(m, Math.abs(v)), 0)));
    if (!sequence && (peak < kQuiet || (tail += kBlock) >= kLongestTail * rate)) break;
  }
  const join = (side) => {
    const all = new Float32Array(blocks.length * kBlock);
    blocks.forEach((block, i) => all.set(block[side], i * kBlock));
    return all;
  };
  return [join(0), join(1)];
}

export async function renderGm(midi, rate) {
  loading ??= load().catch((error) => {
    loading = null;
    throw error;
  });
  const font = await loading;
  const synth = new globalThis.JSSynth.Synthesizer();
  synth.init(rate, { initialGain: 0.2 });
  try {
    await synth.loadSFont(font.slice(0));
    await synth.addSMFDataToPlayer(midi.slice().buffer);
    synth.hookPlayerMIDIEvents((_, __, event) => event.getChannel() >= kFirstDropped);
    await synth.playPlayer();
    return await renderAll(synth, rate);
  } finally {
    synth.close();
  }
}
