// web/page/store.js: what the page keeps so that nothing written is lost: the tune and the
// settings in this browser's storage, a tune carried in a link, .mld files opened and saved.
//
//   keptTune(), keptSettings()     what was kept last (null, {} when nothing was)
//   keepTune(text), keepSettings(settings)   keep them; false when the browser refuses
//   linkFor(text, base)            an address that carries the tune in its fragment (#tune=…,
//                                  the UTF-8 bytes in base64url), which no browser sends out
//   tuneOfFragment(hash)           the tune such a fragment carries, or null
//   replaceText(textarea, text)    puts text in place of the whole editor's text as typing
//                                  would, so that Ctrl+Z brings the old text back

const kTuneKey = 'melodi.tune';
const kSettingsKey = 'melodi.settings';
const kFragment = 'tune=';

function read(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key, value) {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export const keptTune = () => read(kTuneKey);
export const keepTune = (text) => write(kTuneKey, text);

export function keptSettings() {
  try {
    const settings = JSON.parse(read(kSettingsKey) ?? '{}');
    return settings && typeof settings === 'object' ? settings : {};
  } catch {
    return {};
  }
}

export const keepSettings = (settings) => write(kSettingsKey, JSON.stringify(settings));

export function linkFor(text, base) {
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

export function replaceText(textarea, text) {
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

