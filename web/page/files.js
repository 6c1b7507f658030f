// web/page/files.js: tunes in and out of the editor without losing the one there: a tune
// opened (an example, a .mld file, a link) goes into the editor's undo history, so that Ctrl+Z
// brings back the text it replaced; the text saved as .mld; a link that carries the tune.
//
//   const files = new Files(textarea, status)   status(text) says what happened
//   files.open(tune, said)         the tune in the editor, undoably; said: what to tell
//   files.openExample(name, tune), files.openFile(file)   the same for an example and a file
//   files.saveText()               downloads the text as NAME.mld (NAME: the file opened last,
//                                  else "tune"); files.download(bytes, extension, type) any file
//   files.copyLink()               the tune's link to the clipboard and the address bar
//   files.forgetLink()             takes a tune's link out of the address bar (after an edit, a
//                                  reload would otherwise reopen the older tune)
//   linkFor(text, base)            an address that carries the tune in its fragment (#tune=…,
//                                  the UTF-8 bytes in base64url), which no browser sends out
//   tuneOfFragment(hash)           the tune such a fragment carries, or null

const kFragment = 'tune=';

function linkFor(text, base) {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  const coded = btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  const url = new URL(base);
  url.hash = kFragment + coded;
  return url.href;
}

export function tuneOfFragment(hash) {
  const fragment = hash.replace(/^#/, '');
  if (!fragment.startsWith(kFragment)) return null;
  try {
    const binary = atob(fragment.slice(kFragment.length).replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

function replaceText(textarea, text) {
  textarea.focus();
  textarea.select();
  // insertText keeps the browser's own undo history; where it is not had, the text is set.
  if (!document.execCommand('insertText', false, text)) {
    textarea.value = text;
    textarea.dispatchEvent(new Event('input'));
  }
  textarea.setSelectionRange(0, 0);
  textarea.scrollTop = 0;
}


export class Files {
  #text;
  #status;
  #name = 'tune';

  constructor(textarea, status) {
    this.#text = textarea;
    this.#status = status;
  }

  open(tune, said) {
    replaceText(this.#text, tune);
    this.#status(`${said} Ctrl+Z brings back the tune that was there.`);
  }

  openExample(name, tune) {
    this.open(tune, `Opened the example “${name}”.`);
  }

  async openFile(file) {
    if (!file) return;
    try {
      const tune = await file.text();
      this.#name = file.name.replace(/\.[^.]*$/, '') || 'tune';
      this.open(tune, `Opened ${file.name}.`);
    } catch (error) {
      this.#status(`${file.name} cannot be read: ${error.message}.`);
    }
  }

  download(bytes, extension, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = `${this.#name}.${extension}`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  saveText() {
    this.download(new TextEncoder().encode(this.#text.value), 'mld', 'text/plain');
    this.#status(`Saved as ${this.#name}.mld.`);
  }

  async copyLink() {
    const link = linkFor(this.#text.value, location.href);
    history.replaceState(null, '', link);
    try {
      await navigator.clipboard.writeText(link);
      this.#status('Link copied: the tune is in it, after the #, which the browser never sends.');
    } catch {
      this.#status('The link is in the address bar: the tune is in it, after the #.');
    }
  }

  forgetLink() {
    if (tuneOfFragment(location.hash) !== null) history.replaceState(null, '', location.pathname);
  }
}
