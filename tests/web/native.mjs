// tests/web/native.mjs: the native `melodi` beside the web module, and readers of what it writes.
//
//   melodi(args)           runs melodi (MELODI_BIN) quietly; { status, stdout (bytes), stderr }
//   tuneFile(bytes)        a scratch file holding bytes, for melodi to read as a tune
//   nativeDecode(file)     `melodi decode --json`: the record of the first track
//   nativeMidi(file)       `melodi midi -o OUT --json`: { error, bytes } (bytes null on error)
//   nativeSpeaker(file)    `melodi render --device speaker`: the WAV's 16-bit samples, or null
//   nativeCheck(file)      `melodi check --json`: [{ code, offset, start, notes }] of each
//                          track: its information code and offset (bytes from the track's
//                          start), its start in the text, and its notes ([{ text, offset }],
//                          offsets in bytes from the track's start)
//   wavSamples(wav)        the 16-bit samples of a WAV file's data chunk, interleaved
//   readMidi(bytes)        the tracks of a Standard MIDI File: [{ tick, bytes }] events with
//                          their absolute ticks
//   utf16(bytes, offset)   the UTF-16 offset of a byte offset of UTF-8 text
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after } from 'node:test';

const scratch = mkdtempSync(join(tmpdir(), 'melodi-web-test-'));
after(() => rmSync(scratch, { recursive: true, force: true }));
let files = 0;

export function melodi(args) {
  const run = spawnSync(process.env.MELODI_BIN, ['-q', ...args], { maxBuffer: 1 << 28 });
  if (run.error) throw run.error;
  return { status: run.status, stdout: run.stdout, stderr: run.stderr.toString() };
}

export function tuneFile(bytes) {
  const name = join(scratch, `tune${files++}.mld`);
  writeFileSync(name, bytes);
  return name;
}

export function nativeDecode(file) {
  const run = melodi(['decode', '--json', file]);
  if (run.status !== 0) throw new Error(`melodi decode failed: ${run.stderr}`);
  return JSON.parse(run.stdout.toString());
}

export function nativeMidi(file) {
  const out = join(scratch, `out${files++}.mid`);
  const run = melodi(['midi', '--json', file, '-o', out]);
  const { error } = JSON.parse(run.stdout.toString());
  const bytes = error === 0 ? readFileSync(out) : null;
  rmSync(out, { force: true });
  return { error, bytes };
}

// The samples of the WAV's data chunk, found by walking the chunks after the RIFF header.
export function wavSamples(wav) {
  for (let at = 12; at + 8 <= wav.length; ) {
    const id = wav.toString('latin1', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === 'data') {
      const data = wav.subarray(at + 8, at + 8 + size);
      return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('the WAV file has no data chunk');
}

export function nativeSpeaker(file) {
  const out = join(scratch, `out${files++}.wav`);
  const run = melodi(['render', '--device', 'speaker', file, '-o', out]);
  if (run.status !== 0) return null;
  const samples = wavSamples(readFileSync(out));
  rmSync(out, { force: true });
  return samples;
}

export function nativeCheck(file) {
  const outcome = JSON.parse(melodi(['check', '--json', file]).stdout.toString());
  return outcome.tracks.map((track) => ({
    code: track.info_code, offset: track.info_offset, start: track.start,
    notes: track.notes.map(({ text, offset }) => ({ text, offset })),
  }));
}

function readVarLen(bytes, at) {
  let value = 0;
  let b;
  do {
    b = bytes[at.at++];
    value = (value << 7) | (b & 0x7f);
  } while (b & 0x80);
  return value;
}

// Events carry no running status in these files: a meta event, or a channel event of one data
// byte (Program Change) or two.
function readTrack(bytes) {
  const events = [];
  const at = { at: 0 };
  let tick = 0;
  while (at.at < bytes.length) {
    tick += readVarLen(bytes, at);
    const start = at.at;
    const status = bytes[at.at++];
    if (status === 0xff) {
      at.at++;
      const length = readVarLen(bytes, at);
      at.at += length;
    } else {
      at.at += (status & 0xf0) === 0xc0 ? 1 : 2;
    }
    events.push({ tick, bytes: bytes.subarray(start, at.at) });
  }
  return events;
}

export function readMidi(file) {
  const tracks = [];
  for (let at = 14; at < file.length; ) {
    const size = file.readUInt32BE(at + 4);
    tracks.push(readTrack(file.subarray(at + 8, at + 8 + size)));
    at += 8 + size;
  }
  return tracks;
}

export function utf16(bytes, offset) {
  return new TextDecoder().decode(bytes.subarray(0, offset)).length;
}
