// Reading a model reply: it is untrusted text that should hold one JSON value.
import type { Outcome } from './types';

export const MAX_REPLY_LENGTH = 100000;
export const REPLY_TOO_LONG = '模型结果过长，请缩短输入后重试';
export const REPLY_NOT_JSON = '模型没有返回有效提案。原文已保留，可以重试。';

const THINK_OPEN = '<think>';
const THINK_CLOSE = '</think>';
const LEADING_FENCE = /^```(?:json)?\s*/i;
const TRAILING_FENCE = /\s*```$/;

/** Removes every block from "<think>" to the next "</think>". */
function dropThinking(text: string): string {
  let result = '';
  let rest = text;
  for (;;) {
    const open = rest.indexOf(THINK_OPEN);
    if (open === -1) break;
    const close = rest.indexOf(THINK_CLOSE, open + THINK_OPEN.length);
    if (close === -1) break;
    result += rest.slice(0, open);
    rest = rest.slice(close + THINK_CLOSE.length);
  }
  return result + rest;
}

/** The reply without thinking blocks and code fences, read as JSON. */
export function cleanReply(reply: string): Outcome<unknown> {
  if (reply.length > MAX_REPLY_LENGTH) return { ok: false, message: REPLY_TOO_LONG };
  const text = dropThinking(reply).trim().replace(LEADING_FENCE, '').replace(TRAILING_FENCE, '');
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false, message: REPLY_NOT_JSON };
  }
}
