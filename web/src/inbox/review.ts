// The review panel's working copy and every edit the user makes to it. Each
// edit takes the panel state and answers a new one; nothing is changed in place.
import type { Choice } from '../app/ChoiceSelect';
import { isVisible, type Proposal, type ProposalRecord, type ProposedEntity, type ProposedEvent, type ProposedRelation, type Snapshot } from '../pipeline/types';
import { eventItemId, relationItemId, type DiffItem } from './diff';
import { readNumber, splitList } from './values';

export const BAD_NUMBER = '数字属性需要有效数字';

export interface ReviewState {
  /** The proposal as the user has edited it; confirm and later send it. */
  proposal: Proposal;
  /** One mark per number attribute whose typed text is not a number: owner, ":" and key. */
  marks: ReadonlySet<string>;
  /** The panel message ('' for none). */
  message: string;
}

/** Which list an entity form edits. */
export type FormList = 'entitiesToCreate' | 'entitiesToUpdate';

export interface FormRef {
  list: FormList;
  index: number;
}

/** A deep copy of a staged proposal, every list present. */
export function workingCopy(content: unknown): Proposal {
  const copy = structuredClone(content) as Partial<Proposal>;
  return {
    ...copy,
    entitiesToCreate: copy.entitiesToCreate ?? [],
    entitiesToUpdate: copy.entitiesToUpdate ?? [],
    relationsToCreate: copy.relationsToCreate ?? [],
    eventsToCreate: copy.eventsToCreate ?? [],
    uncertainty: copy.uncertainty ?? [],
  };
}

export function openReview(record: ProposalRecord): ReviewState {
  return { proposal: workingCopy(record.content), marks: new Set(), message: '' };
}

/** The key by which a form's attributes are marked: the ref of a new entity, the id of an update. */
export function ownerOf(item: ProposedEntity): string {
  return item.ref ?? item.id ?? '';
}

export function markOf(owner: string, key: string): string {
  return `${owner}:${key}`;
}

function messageFor(marks: ReadonlySet<string>): string {
  return marks.size > 0 ? BAD_NUMBER : '';
}

/** Sets an own member even when its name is "__proto__". */
function setOwn<T>(object: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

function edited(state: ReviewState, change: (proposal: Proposal) => void): ReviewState {
  const proposal = structuredClone(state.proposal);
  change(proposal);
  return { ...state, proposal };
}

export function hasDeletions(proposal: Proposal): boolean {
  return (
    (proposal.entitiesToDelete ?? []).length > 0 ||
    (proposal.relationsToDelete ?? []).length > 0 ||
    (proposal.eventsToDelete ?? []).length > 0 ||
    proposal.entitiesToUpdate.some((update) => (update.attributesToRemove ?? []).length > 0)
  );
}

/** The records changed since the proposal was made, so its diff may no longer hold. */
export function outOfDate(record: ProposalRecord, proposal: Proposal, snapshot: Snapshot): boolean {
  if (hasDeletions(proposal) && record.baseRevision !== snapshot.revision) return true;
  const stamps = new Map(snapshot.entities.map((entity) => [entity.id, entity.updatedAt]));
  const versioned = [...proposal.entitiesToUpdate, ...(proposal.entitiesToDelete ?? [])];
  return versioned.some((item) => item.id === undefined || item.expectedUpdatedAt !== stamps.get(item.id));
}

/** What the record choices take of a new entity. */
export type NewRecord = Pick<ProposedEntity, 'ref' | 'name'>;

/** The records a relation or event may name: visible records, then the new ones. */
export function recordChoices(created: readonly NewRecord[], snapshot: Snapshot): Choice[] {
  const choices = snapshot.entities.filter(isVisible).map((entity) => ({ value: entity.id, label: entity.name }));
  for (const item of created) choices.push({ value: item.ref ?? '', label: item.name });
  return choices;
}

/** The entity forms: the new entities, then the updates. */
export function entityForms(proposal: Proposal): (FormRef & { item: ProposedEntity })[] {
  return [
    ...proposal.entitiesToCreate.map((item, index) => ({ list: 'entitiesToCreate' as const, index, item })),
    ...proposal.entitiesToUpdate.map((item, index) => ({ list: 'entitiesToUpdate' as const, index, item })),
  ];
}

function formItem(proposal: Proposal, form: FormRef): ProposedEntity | undefined {
  return proposal[form.list][form.index];
}

/** Removes an entity form with the new relations and events that name it, and its marks. */
export function removeEntity(state: ReviewState, form: FormRef): ReviewState {
  const item = formItem(state.proposal, form);
  if (!item) return state;
  const owner = ownerOf(item);
  const names = new Set([item.ref, item.id].filter((name): name is string => name !== undefined));
  const next = edited(state, (proposal) => {
    proposal[form.list].splice(form.index, 1);
    proposal.relationsToCreate = proposal.relationsToCreate.filter((relation) => !names.has(relation.from) && !names.has(relation.to));
    proposal.eventsToCreate = proposal.eventsToCreate.filter((event) => !names.has(event.entityRef));
  });
  const marks = new Set(state.marks);
  for (const key of Object.keys(item.attributes)) marks.delete(markOf(owner, key));
  return { ...next, marks, message: messageFor(marks) };
}

export function editEntity(state: ReviewState, form: FormRef, patch: Partial<Pick<ProposedEntity, 'name' | 'type' | 'status' | 'notes'>>): ReviewState {
  return edited(state, (proposal) => {
    const item = formItem(proposal, form);
    if (item) Object.assign(item, patch);
  });
}

/** Typing into an attribute's text input; the value keeps its kind. */
export function typeAttribute(state: ReviewState, form: FormRef, key: string, text: string): ReviewState {
  const item = formItem(state.proposal, form);
  if (!item || !Object.prototype.hasOwnProperty.call(item.attributes, key)) return state;
  const current = item.attributes[key];
  const mark = markOf(ownerOf(item), key);
  let value: ProposedEntity['attributes'][string];
  if (typeof current === 'number') {
    const number = readNumber(text);
    if (number === null) {
      const marks = new Set(state.marks).add(mark);
      return { ...state, marks, message: BAD_NUMBER };
    }
    value = number;
  } else if (Array.isArray(current)) {
    value = splitList(text);
  } else {
    value = text;
  }
  const next = edited(state, (proposal) => {
    const target = formItem(proposal, form);
    if (target) setOwn(target.attributes, key, value);
  });
  const marks = new Set(state.marks);
  marks.delete(mark);
  return { ...next, marks, message: messageFor(marks) };
}

export function chooseBoolean(state: ReviewState, form: FormRef, key: string, value: boolean): ReviewState {
  return edited(state, (proposal) => {
    const target = formItem(proposal, form);
    if (target && Object.prototype.hasOwnProperty.call(target.attributes, key)) setOwn(target.attributes, key, value);
  });
}

/** The "×" of an attribute: the change to that field is dropped. */
export function removeAttribute(state: ReviewState, form: FormRef, key: string): ReviewState {
  const item = formItem(state.proposal, form);
  if (!item) return state;
  const next = edited(state, (proposal) => {
    const target = formItem(proposal, form);
    if (target) delete target.attributes[key];
  });
  const marks = new Set(state.marks);
  marks.delete(markOf(ownerOf(item), key));
  return { ...next, marks, message: messageFor(marks) };
}

/** "取消删除": the key stays on the record. */
export function keepAttribute(state: ReviewState, index: number, key: string): ReviewState {
  return edited(state, (proposal) => {
    const update = proposal.entitiesToUpdate[index];
    if (update?.attributesToRemove) update.attributesToRemove = update.attributesToRemove.filter((name) => name !== key);
  });
}

export function editRelation(state: ReviewState, index: number, patch: Partial<Pick<ProposedRelation, 'from' | 'to' | 'type' | 'note'>>): ReviewState {
  return edited(state, (proposal) => {
    const relation = proposal.relationsToCreate[index];
    if (relation) Object.assign(relation, patch);
  });
}

export function removeRelation(state: ReviewState, index: number): ReviewState {
  return edited(state, (proposal) => {
    proposal.relationsToCreate.splice(index, 1);
  });
}

export function editEvent(
  state: ReviewState,
  index: number,
  patch: Partial<Pick<ProposedEvent, 'entityRef' | 'type' | 'dueAt' | 'precision' | 'policy' | 'note'>>,
): ReviewState {
  return edited(state, (proposal) => {
    const event = proposal.eventsToCreate[index];
    if (!event) return;
    Object.assign(event, patch);
    // "还不确定" leaves no date.
    if (patch.precision === 'unknown') event.dueAt = '';
  });
}

export function removeEvent(state: ReviewState, index: number): ReviewState {
  return edited(state, (proposal) => {
    proposal.eventsToCreate.splice(index, 1);
  });
}

/** "取消此项" on a diff item. */
export function cancelItem(state: ReviewState, item: DiffItem, snapshot: Snapshot): ReviewState {
  const proposal = state.proposal;
  if (item.category === '记忆') {
    if (item.kind === 'remove') {
      return edited(state, (copy) => {
        const touching = new Set(
          snapshot.relations.filter((r) => r.sourceId === item.id || r.targetId === item.id).map((r) => r.id),
        );
        const owned = new Set(snapshot.events.filter((e) => e.entityId === item.id).map((e) => e.id));
        if (copy.entitiesToDelete) copy.entitiesToDelete = copy.entitiesToDelete.filter((removal) => removal.id !== item.id);
        if (copy.relationsToDelete) copy.relationsToDelete = copy.relationsToDelete.filter((removal) => !touching.has(removal.id));
        if (copy.eventsToDelete) copy.eventsToDelete = copy.eventsToDelete.filter((removal) => !owned.has(removal.id));
      });
    }
    const list: FormList = item.kind === 'add' ? 'entitiesToCreate' : 'entitiesToUpdate';
    const index = proposal[list].findIndex((entity) => (item.kind === 'add' ? entity.ref : entity.id) === item.id);
    return index === -1 ? state : removeEntity(state, { list, index });
  }
  if (item.category === '关联') {
    return edited(state, (copy) => {
      if (item.kind === 'remove') {
        if (copy.relationsToDelete) copy.relationsToDelete = copy.relationsToDelete.filter((removal) => removal.id !== item.id);
      } else {
        copy.relationsToCreate = copy.relationsToCreate.filter((relation) => relationItemId(relation) !== item.id);
      }
    });
  }
  return edited(state, (copy) => {
    if (item.kind === 'remove') {
      if (copy.eventsToDelete) copy.eventsToDelete = copy.eventsToDelete.filter((removal) => removal.id !== item.id);
    } else {
      copy.eventsToCreate = copy.eventsToCreate.filter((event) => eventItemId(event) !== item.id);
    }
  });
}
