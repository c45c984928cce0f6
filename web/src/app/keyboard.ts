// The window's keyboard rules, matched by physical key position (event.code)
// so they work on every keyboard layout; keys typed while an input method is
// composing are never shortcuts.

import type { AppState } from './state';

export interface KeyInput {
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
  isComposing: boolean;
  keyCode: number;
}

export type ShortcutAction =
  | { kind: 'lock' }
  | { kind: 'quick'; mode: 'text' | 'clipboard' | 'voice' };

export function composing(event: Pick<KeyInput, 'isComposing' | 'keyCode'>): boolean {
  return event.isComposing || event.keyCode === 229;
}

/** The shortcut a key press means in the given state, or null. */
export function matchShortcut(event: KeyInput, app: AppState): ShortcutAction | null {
  if (composing(event)) return null;
  const mod = event.ctrlKey || event.metaKey;
  if (!mod) return null;
  if (event.shiftKey && event.code === 'KeyL' && !event.repeat) {
    return app === 'ready' ? { kind: 'lock' } : null;
  }
  if (event.code === 'KeyK' && !event.shiftKey && !event.altKey) {
    return app === 'ready' ? { kind: 'quick', mode: 'text' } : null;
  }
  if (event.repeat) return null;
  if (event.shiftKey && event.code === 'Space') return { kind: 'quick', mode: 'text' };
  if (event.altKey && event.code === 'KeyV') return { kind: 'quick', mode: 'clipboard' };
  if (event.altKey && event.code === 'KeyR') return { kind: 'quick', mode: 'voice' };
  return null;
}

/** Ctrl or Cmd with Enter in a capture box, outside composition. */
export function isOrganiseKey(event: KeyInput): boolean {
  return (event.ctrlKey || event.metaKey) && (event.code === 'Enter' || event.code === 'NumpadEnter') && !composing(event);
}
