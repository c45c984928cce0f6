// The Settings page's own fields: the model check text and the preview of an
// old export file waiting to be imported. Both stay while other pages are
// shown and are emptied by the shell's reset.

import { pageStore } from '../app/store';

export interface ImportPreview {
  text: string;
  summary: string;
}

export interface SettingsFields {
  modelCheck: string;
  importPreview: ImportPreview | null;
}

export const settingsStore = pageStore<SettingsFields>(() => ({ modelCheck: '', importPreview: null }));
