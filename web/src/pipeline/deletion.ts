// The deletion check: a removal is accepted only when the captured text plainly
// asks for it and names what is to go.
import { removalClosure } from './closure';
import { clauses, explicitDeleteWording, deleteIntent, partWordIn, unlinkWordIn, wholeRecordWordIn } from './words';
import { isVisible, SECRET, type Entity, type Proposal, type Snapshot } from './types';

const NAME_TOKEN = /[a-z][a-z0-9@._+-]{2,}|[\u4e00-\u9fff]{2,}/g;

/** The words of a name: runs of a letter and two or more of a-z, 0-9, "@._+-"; runs of two or more ideographs. */
export function nameTokens(name: string): string[] {
  return name.match(NAME_TOKEN) ?? [];
}

/** The clause holds the record's whole name or one of its words (lower case, then NFKC). */
export function namesRecord(clause: string, name: string): boolean {
  const text = clause.toLowerCase().normalize('NFKC');
  const needle = name.toLowerCase().normalize('NFKC');
  return text.includes(needle) || nameTokens(needle).some((token) => text.includes(token));
}

/** The clause names this one record and no other visible record. */
function namesWithoutDoubt(clause: string, name: string, visible: readonly Entity[]): boolean {
  const text = clause.toLowerCase();
  const needle = name.toLowerCase();
  if (text.includes(needle)) {
    return visible.filter((entity) => entity.name.toLowerCase() === needle).length === 1;
  }
  return nameTokens(needle).some(
    (token) => text.includes(token) && visible.filter((entity) => entity.name.toLowerCase().includes(token)).length === 1,
  );
}

/** Some clause asks to delete this record as a whole and leaves no doubt which one. */
export function deleteConsent(text: string, entity: Entity, visible: readonly Entity[]): boolean {
  return clauses(text).some(
    (clause) =>
      explicitDeleteWording(clause) &&
      namesRecord(clause, entity.name) &&
      (!partWordIn(clause) || wholeRecordWordIn(clause)) &&
      namesWithoutDoubt(clause, entity.name, visible),
  );
}

/** Some clause asks to delete or unlink something and names this record. */
export function removalRequest(text: string, entity: Entity): boolean {
  return clauses(text).some(
    (clause) => (explicitDeleteWording(clause) || unlinkWordIn(clause)) && namesRecord(clause, entity.name),
  );
}

function sameDate(stored: string | null | undefined, proposed: string): boolean {
  return (stored ?? '') === proposed;
}

/** Checks the deletions of a proposal that has passed the form check. */
export function deletionCheck(proposal: Proposal, snapshot: Snapshot, text: string): string | null {
  const visible = snapshot.entities.filter(isVisible);
  const visibleById = new Map(visible.map((entity) => [entity.id, entity]));
  const entitiesToDelete = proposal.entitiesToDelete ?? [];
  const relationsToDelete = proposal.relationsToDelete ?? [];
  const eventsToDelete = proposal.eventsToDelete ?? [];

  if (entitiesToDelete.length > 0 && !explicitDeleteWording(text)) return '停用不等于删除；删除记忆需要原文明说';

  const removed = new Set<string>();
  for (const removal of entitiesToDelete) {
    const entity = visibleById.get(removal.id);
    if (!entity || removed.has(removal.id)) return '无效或重复的删除目标';
    removed.add(removal.id);
    if (!deleteConsent(text, entity, visible)) return '删除对象不明确，或原文没有同意删除它，请补充完整名称';
    if (entity.fields.some((field) => field.privacy === SECRET)) return '这项记忆含秘密字段，请手动处理，或选择停用保留';
    if (proposal.entitiesToUpdate.some((update) => update.id === removal.id)) return '同一记忆不能同时修改和删除';
  }

  const intent = deleteIntent(text);
  for (const item of proposal.entitiesToCreate) {
    if ((item.attributesToRemove ?? []).length > 0) return '只有明确提出的已有属性才能删除';
  }
  for (const update of proposal.entitiesToUpdate) {
    const keys = update.attributesToRemove ?? [];
    if (keys.length === 0) continue;
    if (!intent) return '只有明确提出的已有属性才能删除';
    const entity = update.id === undefined ? undefined : visibleById.get(update.id);
    if (!entity || !removalRequest(text, entity)) return '待删除属性的对象不明确，请补充名称';
    const seen = new Set<string>();
    for (const key of keys) {
      const fields = entity.fields.filter((field) => field.key === key);
      const conflict =
        fields.length === 0 ||
        fields.some((field) => field.privacy === SECRET) ||
        seen.has(key) ||
        Object.prototype.hasOwnProperty.call(update.attributes, key) ||
        (key === 'notes' && update.notes.length > 0);
      if (conflict) return '待删除属性不存在、重复或与修改冲突';
      seen.add(key);
    }
  }

  if ((relationsToDelete.length > 0 || eventsToDelete.length > 0) && !intent) return '解除关联或移除提醒需要原文依据';

  const relationsById = new Map(snapshot.relations.map((relation) => [relation.id, relation]));
  const seenRelations = new Set<string>();
  for (const removal of relationsToDelete) {
    if (seenRelations.has(removal.id)) return '重复删除操作';
    seenRelations.add(removal.id);
    const relation = relationsById.get(removal.id);
    const source = relation && visibleById.get(relation.sourceId);
    const target = relation && visibleById.get(relation.targetId);
    if (!relation || relation.privacy === SECRET || !source || !target) return '待删除关联不存在或不可访问';
    if (!removalRequest(text, source) || !removalRequest(text, target)) return '解除关联的对象不明确，请补充两端名称';
    const recreated = proposal.relationsToCreate.some(
      (item) => item.from === relation.sourceId && item.to === relation.targetId && item.type === relation.type,
    );
    if (recreated) return '同一关联不能同时新增和删除';
  }

  const eventsById = new Map(snapshot.events.map((event) => [event.id, event]));
  const seenEvents = new Set<string>();
  for (const removal of eventsToDelete) {
    if (seenEvents.has(removal.id)) return '重复删除操作';
    seenEvents.add(removal.id);
    const event = eventsById.get(removal.id);
    const entity = event && visibleById.get(event.entityId);
    if (!event || !entity) return '待删除事件不存在或不可访问';
    if (!removalRequest(text, entity)) return '待删除提醒的对象不明确，请补充名称';
    const recreated = proposal.eventsToCreate.some(
      (item) =>
        item.entityRef === event.entityId &&
        item.type === event.type &&
        sameDate(event.dueAt, item.dueAt) &&
        item.policy === event.policy,
    );
    if (recreated) return '同一事件不能同时新增和删除';
  }

  const closure = removalClosure(proposal, snapshot);
  for (const relation of snapshot.relations) {
    if (!closure.relations.has(relation.id)) continue;
    if (relation.privacy === SECRET || !visibleById.has(relation.sourceId) || !visibleById.has(relation.targetId)) {
      return '此删除会涉及隐藏关联，请先手动处理，或选择停用保留';
    }
  }
  return null;
}
