import { expect, test } from 'vitest';
import { cleanReply, REPLY_NOT_JSON, REPLY_TOO_LONG } from './clean';

test.each([
  ['{"a":1}', { a: 1 }],
  ['<think>\nplan {"b":2}\n</think>\n```JSON\n{"a":1}\n```  ', { a: 1 }],
  ['```\n[1]\n```', [1]],
  ['<think>a</think>{"a":<think>b</think>1}', { a: 1 }],
  ['  "text"  ', 'text'],
])('reads %j', (reply, expected) => {
  expect(cleanReply(reply)).toEqual({ ok: true, value: expected });
});

test.each([
  ['<think>never closed {"a":1}'],
  ['Here it is: {"a":1}'],
  ['{"a":1} trailing'],
  [''],
])('refuses %j', (reply) => {
  expect(cleanReply(reply)).toEqual({ ok: false, message: REPLY_NOT_JSON });
});

test('the length limit comes before any reading', () => {
  const padded = (length: number) => '"' + 'a'.repeat(length - 2) + '"';
  expect(cleanReply(padded(100000)).ok).toBe(true);
  expect(cleanReply(padded(100001))).toEqual({ ok: false, message: REPLY_TOO_LONG });
});
