// web/page/rollview.js: what the page draws around the module's piano roll so that it reads as
// music: a keyboard of pitch names at its side, a ruler of measure numbers and seconds above
// it, the beat lines over it, the playhead, and the zoom. The roll itself stays the picture
// `melodi roll` draws; these take its geometry (a tick a pixel from its margin, a row of 8
// pixels a key) from its svg and are scaled with it.
//
//   const view = new RollView({ scroll, keys, ruler, overlay, playhead })
//   view.update(svg, first, seconds)   after the roll is drawn: svg (its element, or null), the
//                                      first track (its measures, time signature, tempo map)
//   view.zoom(factor)                  the zoom, 0.5 to 4; returns it
//   view.fit()                         the zoom at which the rows fill the view's height
//   view.tickAt(clientX)               the tick under a point of the page
//   view.showPlayhead(tick)            the playhead at a tick (null hides it)
const kMargin = 8;
const kRow = 8;
const kAxis = 10; // the band under the rows where the roll marks problems
const kRulerHeight = 30;
const kKeysWidth = 38;
const kAllNamed = 1.5; // the zoom from which every white key is named, not only the C's
const kNames = ['C', 'C♯', 'D', 'D♯', 'E', 'F', 'F♯', 'G', 'G♯', 'A', 'A♯', 'B'];
const kBlack = 0b010101001010;
const kNs = 'http://www.w3.org/2000/svg';

export const pitchName = (key) => `${kNames[key % 12]}${Math.floor(key / 12) - 1}`;

function svgOf(width, height, viewBox) {
  const svg = document.createElementNS(kNs, 'svg');
  svg.setAttribute('width', width);
  svg.setAttribute('height', height);
  svg.setAttribute('viewBox', viewBox);
  svg.setAttribute('preserveAspectRatio', 'none');
  return svg;
}

function add(parent, name, attributes, text) {
  const element = document.createElementNS(kNs, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  if (text !== undefined) element.textContent = text;
  parent.append(element);
  return element;
}

export class RollView {
  #parts;
  #scale = 1;
  #frame = null; // { top, width, height } of the roll's viewBox
  #first = null; // the first track: its measures, time signature and tempo map
  #seconds = null; // its ticks to seconds

  constructor(parts) {
    this.#parts = parts;
  }

  update(svg, first, seconds) {
    const { keys, ruler, overlay } = this.#parts;
    if (!svg) {
      this.#frame = null;
      keys.replaceChildren();
      ruler.replaceChildren();
      overlay.replaceChildren();
      return;
    }
    const [, top, width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
    this.#frame = { top, width, height };
    this.#first = first;
    this.#seconds = seconds;
    this.#draw();
  }

  #draw() {
    const { top, width, height } = this.#frame;
    const s = this.#scale;
    const { scroll, keys, ruler, overlay } = this.#parts;
    scroll.style.setProperty('--roll-width', `${width * s}px`);
    scroll.style.setProperty('--roll-height', `${height * s}px`);
    keys.replaceChildren(this.#keyboard(top, height, s));
    ruler.replaceChildren(this.#ruler(width, s));
    overlay.replaceChildren(this.#beats(top, width, height, s));
  }

  // In pixels, so that the names keep their shape at every zoom.
  #keyboard(top, height, s) {
    const svg = svgOf(kKeysWidth, height * s, `0 0 ${kKeysWidth} ${height * s}`);
    const rows = Math.floor((height - 2 * kMargin - kAxis) / kRow);
    const high = 127 - top / kRow; // the roll's top row, as the roll places its rows
    for (let key = high; key > high - rows && key >= 0; key--) {
      const y = (kMargin + (127 - key) * kRow - top) * s;
      const black = ((1 << (key % 12)) & kBlack) !== 0;
      add(svg, 'rect', { x: black ? 16 : 0, y, width: black ? kKeysWidth - 16 : kKeysWidth,
        height: kRow * s, class: black ? 'key black' : 'key' });
      if (key % 12 === 0 || (!black && s >= kAllNamed))
        add(svg, 'text', { x: 2, y: y + kRow * s - 1.5, class: 'key-name' }, pitchName(key));
    }
    return svg;
  }

  // Measure numbers at the first track's measures, and minutes:seconds under them, in pixels.
  #ruler(width, s) {
    const svg = svgOf(width * s, kRulerHeight, `0 0 ${width * s} ${kRulerHeight}`);
    const starts = this.#first ? Array.from(this.#first.measureStart) : [];
    starts.forEach((tick, i) => {
      const x = (kMargin + tick) * s;
      add(svg, 'line', { x1: x, x2: x, y1: 0, y2: 14, class: 'ruler-bar' });
      add(svg, 'text', { x: x + 3, y: 11, class: 'measure-number' }, String(i + 1));
    });
    if (this.#seconds) {
      const end = this.#seconds(width - 2 * kMargin);
      const step = end * 40 > width * s ? 10 : end * 80 > width * s ? 2 : 1;
      for (let t = 0; t <= end; t += step) {
        const x = (kMargin + this.#tickOfSeconds(t)) * s;
        add(svg, 'line', { x1: x, x2: x, y1: 20, y2: kRulerHeight, class: 'ruler-tick' });
        add(svg, 'text', { x: x + 3, y: 27, class: 'seconds' },
          `${Math.floor(t / 60)}:${String(t % 60).padStart(2, '0')}`);
      }
    }
    return svg;
  }

  #tickOfSeconds(t) {
    let [low, high] = [0, this.#frame.width];
    for (let i = 0; i < 30; i++) {
      const mid = (low + high) / 2;
      if (this.#seconds(mid) < t) low = mid;
      else high = mid;
    }
    return low;
  }

  // A line at each beat of the first track's time signature, fainter than the measure lines.
  #beats(top, width, height, s) {
    const svg = svgOf(width * s, height * s, `0 ${top} ${width} ${height}`);
    const first = this.#first;
    if (!first || first.timeSigBot <= 0) return svg;
    const beat = (4 * 96) / first.timeSigBot;
    const path = [];
    for (let tick = beat; tick < width - 2 * kMargin; tick += beat)
      path.push(`M${kMargin + tick} ${top + kMargin}V${top + height - kMargin - 10}`);
    add(svg, 'path', { d: path.join(''), class: 'beat-line' });
    return svg;
  }

  zoom(factor) {
    this.#scale = Math.min(4, Math.max(0.5, factor));
    if (this.#frame) this.#draw();
    return this.#scale;
  }

  // The zoom at which the roll's rows fill the height of its view, from 1 to kAllNamed.
  fit() {
    if (!this.#frame) return this.#scale;
    const room = this.#parts.scroll.clientHeight - kRulerHeight - 16;
    return this.zoom(Math.min(kAllNamed, Math.max(1, room / this.#frame.height)));
  }

  tickAt(clientX) {
    const box = this.#parts.overlay.getBoundingClientRect();
    return Math.max(0, (clientX - box.left) / this.#scale - kMargin);
  }

  showPlayhead(tick) {
    const head = this.#parts.playhead;
    head.hidden = tick === null || !this.#frame;
    if (head.hidden) return;
    const x = (kMargin + tick) * this.#scale;
    head.style.transform = `translateX(${x}px)`;
    const scroll = this.#parts.scroll;
    const view = scroll.clientWidth - kKeysWidth;
    if (x < scroll.scrollLeft || x > scroll.scrollLeft + view - 20)
      scroll.scrollLeft = Math.max(0, x - view / 4);
  }
}
