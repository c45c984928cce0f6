import { describe, expect, test } from 'vitest';
import { deleteIntent, explicitDeleteWording, isPlaceholderValue, retireWording } from './words';

describe('delete wording', () => {
  test.each([
    // text, explicit delete wording, delete intent
    ['删除 Old SIM，不要删除 New SIM', true, true],
    ['删除 Old SIM 但不要删除 New SIM', false, false],
    ['不删除任何东西', false, false],
    ["don't delete it", false, false],
    ['Don\u2019t delete the old card', false, false],
    ['Never   remove it', false, false],
    ['I removed it', false, false],
    ['Please DELETE the old card', true, true],
    ['undelete', false, false],
    ['别 删除 Gmail', false, false],
    ['暂时不删除这个', false, false],
    ['这个账号别忘了', false, false],
    ['删除A、不要删除B', false, false],
    ['删除旧卡。不要删除邮箱', true, true],
    ['删除 old.sim. 不要删除 x', false, false],
    ['取消 Old SIM 的复查提醒', false, true],
    ['取消 Old SIM\n的复查提醒', false, false],
    ['提醒我取消订阅', false, false],
    ['不要解绑手机号', false, true],
    ['disconnect the card', false, true],
    ['disconnected the card', false, false],
    ['', false, false],
  ])('%j', (text, explicit, intent) => {
    expect(explicitDeleteWording(text)).toBe(explicit);
    expect(deleteIntent(text)).toBe(intent);
  });
});

test.each([
  ['放弃 Old SIM', true],
  ['Archive it', true],
  ['archived', false],
  ['不再使用这张卡', true],
  ['继续使用', false],
])('retire wording %j', (text, expected) => {
  expect(retireWording(text)).toBe(expected);
});

test.each([
  ['未知', true],
  ['  N/A ', true],
  ['Not Specified', true],
  ['na', true],
  ['not applicable', false],
  ['未知号码', false],
])('placeholder value %j', (value, expected) => {
  expect(isPlaceholderValue(value)).toBe(expected);
});
