// Word lists and the tests that read a captured text for delete, unlink and
// retire wording. Letters A to Z match in either case; a "whole" word must
// not touch a letter A to Z, a digit 0 to 9 or an underscore on either side.
import { foldAscii } from './text';

interface WordList {
  readonly plain: readonly string[];
  readonly whole: readonly string[];
}

const DELETE_WORDS: WordList = {
  plain: ['删除', '删掉', '删去', '移除', '忘掉'],
  whole: ['delete', 'remove', 'forget'],
};
const UNLINK_WORDS: WordList = {
  plain: ['解绑', '解除', '去掉', '清空', '不再绑定', '不再关联'],
  whole: ['unlink', 'disconnect'],
};
const RETIRE_WORDS: WordList = {
  plain: ['不用了', '不再使用', '放弃', '停用', '注销', '归档'],
  whole: ['retire', 'deactivate', 'archive', 'abandon'],
};
const FIELD_WORDS: WordList = {
  plain: ['属性', '字段', '月费', '费用', '备注'],
  whole: ['field', 'attribute'],
};
const REMINDER_WORDS: WordList = {
  plain: ['提醒', '复查'],
  whole: ['reminder', 'event'],
};
const RELATION_WORDS: WordList = {
  plain: ['关联', '关系', '绑定', '解绑'],
  whole: ['relation', 'link', 'unlink', 'disconnect'],
};
const PART_WORDS: WordList = {
  plain: ['属性', '字段', '月费', '费用', '备注', '提醒', '关联', '关系', '绑定'],
  whole: ['field', 'attribute', 'reminder', 'event', 'relation', 'link'],
};
const WHOLE_RECORD_WORDS: WordList = {
  plain: ['整条', '整个', '连同', '及其', '和它的', '以及它的'],
  whole: ['entire', 'including'],
};
const PLACEHOLDER_VALUES: ReadonlySet<string> = new Set([
  '未知',
  '不详',
  '未提供',
  '未提及',
  '待补充',
  'unknown',
  'n/a',
  'na',
  'not provided',
  'not specified',
]);

// Unicode White_Space.
const WS = '[\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]';
const NEGATED_DELETE_CJK = new RegExp(
  `(?:不要|别|不能|不想|不用|请勿|勿|不|暂不|先不)${WS}*(?:删除|删掉|删去|删|移除|忘掉|忘)`,
);
// Applied to text whose letters A to Z are already lower case.
const NEGATED_DELETE_EN = new RegExp(
  `(?<![a-z0-9_])(?:do not|don't|don\u2019t|never)${WS}+(?:delete|remove|forget)(?![a-z0-9_])`,
);

const CLAUSE_SEPARATORS = /[，,。!！?？;；\n]/;

function isWordChar(code: number): boolean {
  return (
    (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || (code >= 0x30 && code <= 0x39) || code === 0x5f
  );
}

function containsWhole(folded: string, word: string): boolean {
  for (let at = folded.indexOf(word); at !== -1; at = folded.indexOf(word, at + 1)) {
    const before = at > 0 ? folded.charCodeAt(at - 1) : -1;
    const after = at + word.length < folded.length ? folded.charCodeAt(at + word.length) : -1;
    if (!isWordChar(before) && !isWordChar(after)) return true;
  }
  return false;
}

function containsAny(text: string, list: WordList): boolean {
  const folded = foldAscii(text);
  return list.plain.some((word) => folded.includes(word)) || list.whole.some((word) => containsWhole(folded, word));
}

/** The pieces of a text between clause separators (ideographic comma and "." do not separate). */
export function clauses(text: string): string[] {
  return text.split(CLAUSE_SEPARATORS);
}

function hasNegatedDelete(clause: string): boolean {
  const folded = foldAscii(clause);
  return NEGATED_DELETE_CJK.test(folded) || NEGATED_DELETE_EN.test(folded);
}

/** Some clause holds a delete word and no negated delete phrase. */
export function explicitDeleteWording(text: string): boolean {
  return clauses(text).some((clause) => containsAny(clause, DELETE_WORDS) && !hasNegatedDelete(clause));
}

function cancelsReminder(text: string): boolean {
  return text.split('\n').some((line) => {
    const at = line.indexOf('取消');
    return at !== -1 && line.indexOf('提醒', at + 2) !== -1;
  });
}

export function unlinkWordIn(text: string): boolean {
  return containsAny(text, UNLINK_WORDS) || cancelsReminder(text);
}

/** Explicit delete wording, or an unlink word anywhere in the text. */
export function deleteIntent(text: string): boolean {
  return explicitDeleteWording(text) || unlinkWordIn(text);
}

export function retireWording(text: string): boolean {
  return containsAny(text, RETIRE_WORDS);
}

export const fieldWordIn = (text: string): boolean => containsAny(text, FIELD_WORDS);
export const reminderWordIn = (text: string): boolean => containsAny(text, REMINDER_WORDS);
export const relationWordIn = (text: string): boolean => containsAny(text, RELATION_WORDS);
export const partWordIn = (text: string): boolean => containsAny(text, PART_WORDS);
export const wholeRecordWordIn = (text: string): boolean => containsAny(text, WHOLE_RECORD_WORDS);

/** A value that only says something is unknown ("未知", "N/A", …), compared after trimming. */
export function isPlaceholderValue(value: string): boolean {
  return PLACEHOLDER_VALUES.has(foldAscii(value.trim()));
}
