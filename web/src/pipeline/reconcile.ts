// Reconciling a checked proposal with the records as they are stored now.
import { checkProposal } from './check';
import { formCheck } from './form';
import { nameKey } from './text';
import { reducedType } from './vocabulary';
import { isVisible, type Entity, type Outcome, type Proposal, type ProposedEntity, type Snapshot } from './types';

/**
 * A new record that matches exactly one visible record by name key and type
 * becomes an update of it; updates and entity removals get the stored
 * versions; refs that now mean stored records are replaced by their ids.
 */
export function reconcile(value: unknown, snapshot: Snapshot, text: string): Outcome<Proposal> {
  const form = formCheck(value);
  if (!form.ok) return form;
  const proposal: Proposal = structuredClone(form.value);
  const visible = snapshot.entities.filter(isVisible);
  const visibleById = new Map(visible.map((entity) => [entity.id, entity]));
  const resolved = new Map<string, string>();
  const byNameKey = new Map<string, Entity[]>();
  for (const entity of visible) {
    const key = nameKey(entity.name);
    const same = byNameKey.get(key);
    if (same) same.push(entity);
    else byNameKey.set(key, [entity]);
  }

  const stillNew: ProposedEntity[] = [];
  for (const item of proposal.entitiesToCreate) {
    const matches = (byNameKey.get(nameKey(item.name)) ?? []).filter((entity) => reducedType(entity.category) === item.type);
    const [match] = matches;
    if (matches.length === 1 && match) {
      if (proposal.entitiesToUpdate.some((update) => update.id === match.id)) {
        return { ok: false, message: '模型对同一实体提出了重复修改，请重试' };
      }
      resolved.set(item.ref ?? '', match.id);
      proposal.entitiesToUpdate.push(asUpdate(item, match));
      continue;
    }
    if (matches.length > 1) proposal.uncertainty.push(`“${item.name}”匹配多个现有记忆，请修改名称或重新说明。`);
    stillNew.push(item);
  }
  proposal.entitiesToCreate = stillNew;

  for (const update of proposal.entitiesToUpdate) {
    const entity = visibleById.get(update.id ?? '');
    if (!entity) return { ok: false, message: '模型引用了不存在或不可访问的实体，请重试' };
    update.expectedUpdatedAt = entity.updatedAt;
  }
  for (const removal of proposal.entitiesToDelete ?? []) {
    const entity = visibleById.get(removal.id);
    if (!entity) return { ok: false, message: '待删除记忆不存在或不可访问' };
    removal.expectedUpdatedAt = entity.updatedAt;
  }

  for (const relation of proposal.relationsToCreate) {
    relation.from = resolved.get(relation.from) ?? relation.from;
    relation.to = resolved.get(relation.to) ?? relation.to;
  }
  for (const event of proposal.eventsToCreate) {
    event.entityRef = resolved.get(event.entityRef) ?? event.entityRef;
  }

  const checked = checkProposal(proposal, snapshot, text);
  return checked.ok ? { ok: true, value: proposal } : checked;
}

/** A new entity turned into an update of a stored record, members in the update's order. */
function asUpdate(item: ProposedEntity, entity: Entity): ProposedEntity {
  const update: ProposedEntity = {
    id: entity.id,
    expectedUpdatedAt: entity.updatedAt,
    name: item.name,
    type: item.type,
    status: item.status,
    attributes: item.attributes,
    notes: item.notes,
    evidence: item.evidence,
  };
  if (item.attributesToRemove !== undefined) update.attributesToRemove = item.attributesToRemove;
  return update;
}
