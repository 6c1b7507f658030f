// web/page/score_worker.js: engraves the tune's MusicXML with Verovio, in a module Web Worker so
// that the page never waits on it. Takes { id, xml, width } (width: the view's CSS pixels) and
// answers { id, svg, ms }: the score as one SVG page as wide as the view, and the milliseconds
// Verovio took; an engraving asked for while one runs waits for it.
import createVerovioModule from './verovio-module.mjs';
import { VerovioToolkit } from './verovio.mjs';

const kScale = 40; // percent: a staff space of 4 CSS pixels
const toolkit = createVerovioModule().then((module) => new VerovioToolkit(module));

self.onmessage = async ({ data }) => {
  const tk = await toolkit;
  const started = performance.now();
  tk.setOptions({
    scale: kScale,
    pageWidth: Math.max(400, Math.round((data.width * 100) / kScale)),
    pageHeight: 60000,
    adjustPageHeight: true,
    breaks: 'auto',
    header: 'none',
    footer: 'none',
    pageMarginTop: 40,
    pageMarginBottom: 40,
    pageMarginLeft: 20,
    pageMarginRight: 20,
  });
  tk.loadData(data.xml);
  const svg = tk.renderToSVG(1);
  self.postMessage({ id: data.id, svg, ms: performance.now() - started });
};
