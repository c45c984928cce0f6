// One attempt's reading of a model reply into a checked proposal.
import { fieldKeyLabel } from '../labels/labels';
import { checkForm, knownIds, precisionOf } from './check';
import { cleanReply } from './clean';
import { formCheck } from './form';
import { hasOwn, isPlainObject } from './text';
import { isPlaceholderValue } from './words';
import type { Outcome, Proposal, Snapshot } from './types';

export const NOT_AN_OBJECT = '提案应为 JSON 对象';
export const MANY_ACCOUNTS_NOTE = '提到了多个账号；这里只整理可辨认的身份，其余账号可以以后补充。';

const ITEM_LISTS = [
  'entitiesToCreate',
  'entitiesToUpdate',
  'relationsToCreate',
  'eventsToCreate',
  'entitiesToDelete',
  'relationsToDelete',
  'eventsToDelete',
] as const;

function list(reply: Record<string, unknown>, key: string): unknown[] | undefined {
  const value = hasOwn(reply, key) ? reply[key] : undefined;
  return Array.isArray(value) ? value : undefined;
}

/** Every item's evidence becomes the whole captured text, whatever the model wrote. */
function fillEvidence(reply: Record<string, unknown>, text: string): void {
  for (const key of ITEM_LISTS) {
    for (const item of list(reply, key) ?? []) if (isPlainObject(item)) item.evidence = text;
  }
}

/** Every new event's precision follows from the form of its date. */
function fillPrecision(reply: Record<string, unknown>): void {
  for (const item of list(reply, 'eventsToCreate') ?? []) {
    // A non-object item is left for the form check, which reports it with its place.
    if (!isPlainObject(item)) continue;
    const dueAt = hasOwn(item, 'dueAt') ? item.dueAt : undefined;
    item.precision = precisionOf(dueAt === undefined || dueAt === null ? '' : String(dueAt));
  }
}

/** Drops attribute values that only say "unknown", unless the text itself says so. */
function dropPlaceholders(proposal: Proposal, text: string): void {
  const lowerText = text.toLowerCase();
  for (const item of [...proposal.entitiesToCreate, ...proposal.entitiesToUpdate]) {
    for (const key of Object.keys(item.attributes)) {
      const value = item.attributes[key];
      if (typeof value !== 'string' || !isPlaceholderValue(value)) continue;
      if (lowerText.includes(value.trim().toLowerCase())) continue;
      delete item.attributes[key];
      proposal.uncertainty.push(`${item.name} 的${fieldKeyLabel(key)}未提供，本次不更改它。`);
    }
  }
}

function noteManyAccounts(proposal: Proposal): void {
  const many = [...proposal.entitiesToCreate, ...proposal.entitiesToUpdate].some((item) => {
    const count = hasOwn(item.attributes, 'account_count') ? item.attributes.account_count : undefined;
    return typeof count === 'number' && count > 1;
  });
  if (many) proposal.uncertainty.push(MANY_ACCOUNTS_NOTE);
}

/** Drops new relations with an end that names no record; notes how many. */
function dropLooseRelations(proposal: Proposal, snapshot: Snapshot): void {
  const known = knownIds(proposal, snapshot);
  const kept = proposal.relationsToCreate.filter((relation) => known.has(relation.from) && known.has(relation.to));
  const dropped = proposal.relationsToCreate.length - kept.length;
  if (dropped === 0) return;
  proposal.relationsToCreate = kept;
  proposal.uncertainty.push(`${dropped} 条关联缺少可辨认的对象，暂不建立。请补充具体账号或资产名称。`);
}

/** Reads one model reply for a captured text into a proposal that passed the proposal check. */
export function postProcess(reply: string, text: string, snapshot: Snapshot): Outcome<Proposal> {
  const cleaned = cleanReply(reply);
  if (!cleaned.ok) return cleaned;
  const value = cleaned.value;
  if (!isPlainObject(value)) return { ok: false, message: NOT_AN_OBJECT };
  fillEvidence(value, text);
  fillPrecision(value);
  const form = formCheck(value);
  if (!form.ok) return form;
  const proposal = form.value;
  dropPlaceholders(proposal, text);
  noteManyAccounts(proposal);
  dropLooseRelations(proposal, snapshot);
  // The form check runs again inside the proposal check, which also catches
  // an uncertainty list that the notes above made too long.
  const again = formCheck(proposal);
  if (!again.ok) return again;
  const problem = checkForm(again.value, snapshot, text);
  return problem === null ? again : { ok: false, message: problem };
}
