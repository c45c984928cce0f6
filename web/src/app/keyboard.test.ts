import { describe, expect, it } from 'vitest';
import { isOrganiseKey, matchShortcut, type KeyInput } from './keyboard';

function key(code: string, mods: Partial<KeyInput> = {}): KeyInput {
  return {
    code,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    repeat: false,
    isComposing: false,
    keyCode: 0,
    ...mods,
  };
}

describe('window shortcuts', () => {
  it.each([
    ['Ctrl Shift L when ready locks', key('KeyL', { ctrlKey: true, shiftKey: true }), 'ready', { kind: 'lock' }],
    ['Cmd Shift L when ready locks', key('KeyL', { metaKey: true, shiftKey: true }), 'ready', { kind: 'lock' }],
    ['Ctrl Shift L on the unlock screen does nothing', key('KeyL', { ctrlKey: true, shiftKey: true }), 'unlock', null],
    ['a repeated Ctrl Shift L does nothing', key('KeyL', { ctrlKey: true, shiftKey: true, repeat: true }), 'ready', null],
    ['Ctrl K when ready opens typed capture', key('KeyK', { ctrlKey: true }), 'ready', { kind: 'quick', mode: 'text' }],
    ['Ctrl K on the unlock screen does nothing', key('KeyK', { ctrlKey: true }), 'unlock', null],
    ['Ctrl Shift Space anywhere asks for quick capture', key('Space', { ctrlKey: true, shiftKey: true }), 'unlock', { kind: 'quick', mode: 'text' }],
    ['Ctrl Alt V reads the clipboard', key('KeyV', { ctrlKey: true, altKey: true }), 'ready', { kind: 'quick', mode: 'clipboard' }],
    ['Cmd Alt R starts voice', key('KeyR', { metaKey: true, altKey: true }), 'ready', { kind: 'quick', mode: 'voice' }],
    ['a repeated Ctrl Alt V does nothing', key('KeyV', { ctrlKey: true, altKey: true, repeat: true }), 'ready', null],
    ['Alt V without Ctrl does nothing', key('KeyV', { altKey: true }), 'ready', null],
    ['keys during composition are ignored', key('Space', { ctrlKey: true, shiftKey: true, isComposing: true }), 'ready', null],
    ['keyCode 229 counts as composition', key('KeyK', { ctrlKey: true, keyCode: 229 }), 'ready', null],
  ])('%s', (_name, event, app, expected) => {
    expect(matchShortcut(event, app as 'ready')).toEqual(expected);
  });

  it.each([
    [key('Enter', { ctrlKey: true }), true],
    [key('NumpadEnter', { metaKey: true }), true],
    [key('Enter'), false],
    [key('Enter', { ctrlKey: true, isComposing: true }), false],
  ])('organise key %#', (event, expected) => {
    expect(isOrganiseKey(event)).toBe(expected);
  });
});
