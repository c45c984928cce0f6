// The proposal check: what the page requires of every proposal before it is
// staged or confirmed, whoever wrote it.
import { deletionCheck } from './deletion';
import { formCheck } from './form';
import { isVisible, SECRET, type Entity, type Outcome, type Proposal, type Snapshot } from './types';

const DAY = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;
const MONTH = /^[0-9]{4}-[0-9]{2}$/;
const YEAR = /^[0-9]{4}$/;

/** How precise a due date is, judged by its form alone. */
export function precisionOf(dueAt: string): 'day' | 'month' | 'year' | 'unknown' {
  if (DAY.test(dueAt)) return 'day';
  if (MONTH.test(dueAt)) return 'month';
  if (YEAR.test(dueAt)) return 'year';
  return 'unknown';
}

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** Whether a due date has the form of its precision; "unknown" wants no date at all. */
export function matchesPrecision(dueAt: string, precision: string): boolean {
  switch (precision) {
    case 'day':
      return DAY.test(dueAt);
    case 'month':
      return MONTH.test(dueAt);
    case 'year':
      return YEAR.test(dueAt);
    default:
      return dueAt === '';
  }
}

/** A YYYY-MM-DD text that names a day of the Gregorian calendar. */
export function isCalendarDate(text: string): boolean {
  if (!DAY.test(text)) return false;
  const year = Number(text.slice(0, 4));
  const month = Number(text.slice(5, 7));
  const day = Number(text.slice(8, 10));
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

/** The new entities' refs and the visible records' ids. */
export function knownIds(proposal: Pick<Proposal, 'entitiesToCreate'>, snapshot: Snapshot): Set<string> {
  const ids = new Set(snapshot.entities.filter(isVisible).map((entity) => entity.id));
  for (const item of proposal.entitiesToCreate) if (item.ref !== undefined) ids.add(item.ref);
  return ids;
}

function secretKeys(entity: Entity): Set<string> {
  return new Set(entity.fields.filter((field) => field.privacy === SECRET).map((field) => field.key));
}

/** The checks after the form check, on a proposal that has passed it. */
export function checkForm(proposal: Proposal, snapshot: Snapshot, text: string): string | null {
  const deletions = [proposal.entitiesToDelete, proposal.relationsToDelete, proposal.eventsToDelete];
  const nothing =
    proposal.entitiesToCreate.length === 0 &&
    proposal.entitiesToUpdate.length === 0 &&
    proposal.relationsToCreate.length === 0 &&
    proposal.eventsToCreate.length === 0 &&
    deletions.every((list) => (list ?? []).length === 0);
  if (nothing) return '没有识别出可保存的记忆，请补充名称或信息';

  const visibleById = new Map(snapshot.entities.filter(isVisible).map((entity) => [entity.id, entity]));
  const refs = new Set<string>();
  for (const item of proposal.entitiesToCreate) {
    const ref = item.ref ?? '';
    if (visibleById.has(ref) || refs.has(ref)) return '提案含重复实体引用';
    refs.add(ref);
  }

  const updated = new Set<string>();
  for (const update of proposal.entitiesToUpdate) {
    const id = update.id ?? '';
    const entity = visibleById.get(id);
    if (!entity || updated.has(id)) return '提案含无效或重复更新';
    updated.add(id);
    const secrets = secretKeys(entity);
    if (Object.keys(update.attributes).some((key) => secrets.has(key)) || (update.notes.length > 0 && secrets.has('notes'))) {
      return 'AI 不可覆盖秘密字段';
    }
  }

  const deletionProblem = deletionCheck(proposal, snapshot, text);
  if (deletionProblem !== null) return deletionProblem;

  const known = knownIds(proposal, snapshot);
  const deleted = new Set((proposal.entitiesToDelete ?? []).map((item) => item.id));
  const relationKeys = new Set<string>();
  for (const relation of proposal.relationsToCreate) {
    const { from, to } = relation;
    if (!known.has(from) || !known.has(to) || from === to || deleted.has(from) || deleted.has(to)) {
      return '关系必须连接两个已知实体';
    }
    // JSON text of the triple, so that no choice of separator can make two triples alike.
    const key = JSON.stringify([from, relation.type, to]);
    if (relationKeys.has(key)) return '提案含重复关系';
    relationKeys.add(key);
  }

  for (const event of proposal.eventsToCreate) {
    if (!known.has(event.entityRef) || deleted.has(event.entityRef)) return '事件引用了不存在或待删除的实体';
    if (!matchesPrecision(event.dueAt, event.precision)) return '日期必须保留原文精度，不能猜测具体日期';
    const date =
      event.precision === 'day'
        ? event.dueAt
        : event.precision === 'month'
          ? `${event.dueAt}-01`
          : event.precision === 'year'
            ? `${event.dueAt}-01-01`
            : null;
    if (date !== null && !isCalendarDate(date)) return '事件日期无效';
  }

  const items = [
    proposal.entitiesToCreate,
    proposal.entitiesToUpdate,
    proposal.relationsToCreate,
    proposal.eventsToCreate,
    ...deletions.map((list) => list ?? []),
  ];
  for (const list of items) {
    for (const item of list) if (!text.includes(item.evidence)) return '提案缺少原文依据，请重试';
  }
  return null;
}

/** The whole proposal check; on success it yields the proposal as the form check read it. */
export function checkProposal(value: unknown, snapshot: Snapshot, text: string): Outcome<Proposal> {
  const form = formCheck(value);
  if (!form.ok) return form;
  const problem = checkForm(form.value, snapshot, text);
  return problem === null ? form : { ok: false, message: problem };
}
