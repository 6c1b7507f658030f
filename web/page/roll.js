// web/page/roll.js: the piano roll of a tune's tracks as SVG: a row a MIDI key, a rect a note
// (a colour a track, by class), the measure lines of the first track, and a mark under each
// problem at the note it stands in or before.
//
//   drawRoll(state, source, onPick)   the <svg>; onPick(note) when a note is clicked or chosen
//                                     with Enter

const kSvg = 'http://www.w3.org/2000/svg';
const kTickWidth = 1; // pixels a tick: a quarter note is 96
const kRowHeight = 8;
const kMargin = 8;

function element(name, attributes) {
  const el = document.createElementNS(kSvg, name);
  for (const [key, value] of Object.entries(attributes)) el.setAttribute(key, String(value));
  return el;
}

// Where a problem shows in time: at the note it stands in, or the next note of its track, or
// the track's end.
function problemTick(problem, track) {
  const note = track.notes.find((n) => n.to > problem.offset);
  if (note) return note.start;
  const last = track.notes[track.notes.length - 1];
  return last ? last.start + last.ticks : 0;
}

export function drawRoll(state, source, onPick) {
  const sounding = state.notes.filter((n) => n.key >= 0);
  const keys = sounding.map((n) => n.key);
  const high = keys.length ? Math.max(...keys) + 2 : 72;
  const low = keys.length ? Math.min(...keys) - 2 : 48;
  const end = Math.max(96 * 4, ...state.notes.map((n) => n.start + n.ticks));
  const width = kMargin * 2 + end * kTickWidth;
  const height = kMargin * 2 + (high - low + 1) * kRowHeight + 10;
  const y = (key) => kMargin + (high - key) * kRowHeight;
  const x = (tick) => kMargin + tick * kTickWidth;
  const svg = element('svg', {
    width, height, viewBox: `0 0 ${width} ${height}`, role: 'img',
    'aria-label': `Piano roll: ${sounding.length} notes in ${state.tracks.length} tracks`,
  });
  for (let key = low; key <= high; key++) {
    if ([1, 3, 6, 8, 10].includes(key % 12))
      svg.append(element('rect', { class: 'black-key', x: 0, y: y(key), width, height: kRowHeight }));
  }
  for (const tick of state.tracks[0]?.measureStart ?? []) {
    svg.append(element('line', {
      class: 'measure', x1: x(tick), x2: x(tick), y1: kMargin, y2: height - kMargin - 10,
    }));
  }
  const bad = (note) => state.problems.some(
    (p) => p.track === note.track && p.offset >= note.from && p.offset < note.to);
  for (const note of sounding) {
    const rect = element('rect', {
      class: `note t${note.track % 6}${bad(note) ? ' bad' : ''}`, x: x(note.start), y: y(note.key) + 0.5,
      width: Math.max(1, note.sound * kTickWidth), height: kRowHeight - 1,
      'data-note': `${note.track}:${note.index}`,
    });
    const title = element('title', {});
    title.textContent = `track ${note.track + 1}: ${source.slice(note.from, note.to)}`;
    rect.append(title);
    rect.addEventListener('click', () => onPick(note));
    svg.append(rect);
  }
  for (const problem of state.problems) {
    const at = x(problemTick(problem, state.tracks[problem.track]));
    const bottom = height - kMargin;
    svg.append(element('path', {
      class: 'problem-mark', d: `M${at} ${bottom - 9} l-4 8 h8 z`,
    }));
  }
  return svg;
}
