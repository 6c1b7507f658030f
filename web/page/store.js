// web/page/store.js: what the page keeps in this browser's storage, so that a reload loses
// nothing: the tune and the settings.
//
//   keptTune(), keptSettings()     what was kept last (null, {} when nothing was)
//   keepTune(text), keepSettings(settings)   keep them; false when the browser refuses

const kTuneKey = 'melodi.tune';
const kSettingsKey = 'melodi.settings';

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
