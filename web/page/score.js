// web/page/score.js: the Score view: the tune engraved by Verovio (score_worker.js) from the
// module's MusicXML, after typing pauses; a mark over each measure that holds a problem; the
// cursor's note and the playing note lit; a click on a note picks it.
//
//   const score = scoreView(element, { xml, pick })
//       xml(): the MusicXML of the tune now (melodi.score()); pick(track, index): a note event
//       was clicked
//   score.start()                the worker loaded: after the page is ready, so that its first
//                                paint does not wait for Verovio's 7 MB
//   score.changed(tracks, problems)  the tune changed: its tracks' notes ({ from, measure }
//                                each) and its problems ({ track, offset }); engraved once
//                                typing has paused, each problem marked at the measure of the
//                                last note that begins at or before it
//   score.light(cursor, playing) the notes to light: the cursor's ({ track, index } or null)
//                                and the playing one of each track (a list)
// The body's data-score-ms holds how long the last score took to reach the screen after the last
// edit (typing stopped), data-score-engrave-ms the part of it Verovio took in the worker.

const kPause = 30; // ms without an edit before the score is engraved

export function scoreView(element, { xml, pick }) {
  let worker = null;
  let timer = 0;
  let asked = 0; // the engraving asked for last; an older answer is dropped
  let busy = false;
  let waiting = false;
  let editedAt = 0;
  let problems = []; // measure numbers
  let lit = [null, []];

  function engrave() {
    if (!worker) return;
    if (busy) {
      waiting = true;
      return;
    }
    busy = true;
    worker.postMessage({ id: ++asked, xml: xml(), width: element.clientWidth || 800 });
  }

  function answered({ data }) {
    busy = false;
    if (waiting) {
      waiting = false;
      engrave();
      return;
    }
    if (data.id !== asked) return;
    element.innerHTML = data.svg;
    markProblems();
    light(...lit);
    document.body.dataset.scoreMs = (performance.now() - editedAt).toFixed(1);
    document.body.dataset.scoreEngraveMs = data.ms.toFixed(1);
  }

  // A translucent band over each measure with a problem, under its notes.
  function markProblems() {
    for (const measure of new Set(problems)) {
      const group = element.querySelector(`g.measure[id="m${measure}"]`);
      if (!group) continue;
      const box = group.getBBox();
      const band = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
      band.setAttribute('class', 'problem-band');
      for (const [name, value] of [['x', box.x], ['y', box.y], ['width', box.width],
        ['height', box.height]])
        band.setAttribute(name, String(value));
      group.prepend(band);
      group.classList.add('problem');
    }
  }

  function light(cursor, playing) {
    lit = [cursor, playing];
    for (const el of element.querySelectorAll('.lit, .playing'))
      el.classList.remove('lit', 'playing');
    const on = (note, name) => {
      const el = note && element.querySelector(`[id="t${note.track}n${note.index}"]`);
      el?.classList.add(name);
      return el;
    };
    on(cursor, 'lit');
    for (const note of playing) on(note, 'playing')?.scrollIntoView({ block: 'nearest' });
  }

  // The measure of the last note of its track that begins at or before a problem.
  function measureOf(notes, offset) {
    let measure = 0;
    for (const n of notes) {
      if (n.from > offset) break;
      measure = n.measure;
    }
    return measure;
  }

  element.tabIndex = 0; // a region that scrolls is reached from the keyboard
  element.addEventListener('click', (event) => {
    const id = event.target.closest('g.note, g.rest')?.id.match(/^t(\d+)n(\d+)$/);
    if (id) pick(Number(id[1]), Number(id[2]));
  });

  return {
    start() {
      worker = new Worker(new URL('./score_worker.js', import.meta.url), { type: 'module' });
      worker.addEventListener('message', answered);
      new ResizeObserver(() => {
        clearTimeout(timer);
        timer = setTimeout(engrave, 200);
      }).observe(element);
      engrave();
    },
    changed(tracks, found) {
      editedAt = performance.now();
      problems = found.map((p) => measureOf(tracks[p.track]?.notes ?? [], p.offset));
      clearTimeout(timer);
      timer = setTimeout(engrave, kPause);
    },
    light,
  };
}
