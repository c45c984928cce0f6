// The record editor's section "关联": the visible relations with the entity at
// either end, each with its direction, type and other end.

import type { Dispatch, SetStateAction } from 'react';
import { ChoiceSelect, tableChoices, type Choice } from '../app/ChoiceSelect';
import type { Relation } from '../app/types';
import { nowText } from '../labels/dates';
import { RELATION_TYPES } from '../labels/labels';
import { isOutgoing, newRelationRow, otherEnd, replaceAt, setDirection, setOtherEnd } from './editor-model';
import { ChoiceField } from './ChoiceField';

const RELATION_CHOICES = tableChoices(RELATION_TYPES);

export function RelationSection({
  entityId,
  relations,
  setRelations,
  otherChoices,
}: {
  entityId: string;
  relations: readonly Relation[];
  setRelations: Dispatch<SetStateAction<Relation[]>>;
  /** The other records by name, the choices of "对方". */
  otherChoices: readonly Choice[];
}) {
  const id = entityId;
  const updateRelation = (index: number, change: (relation: Relation) => Relation) =>
    setRelations((current) => replaceAt(current, index, change));
  return (
    <section className="editor-section">
      <header className="section-head">
        <h3>关联</h3>
        <button
          type="button"
          disabled={otherChoices.length === 0}
          onClick={() => setRelations([...relations, newRelationRow(id, otherChoices[0]?.value ?? '', nowText())])}
        >
          ＋ 关联
        </button>
      </header>
      {relations.map((relation, index) => (
        <div key={relation.id} className="editor-row relation-row">
          <label>
            <span>方向</span>
            <select
              value={isOutgoing(relation, id) ? 'out' : 'in'}
              onChange={(e) => updateRelation(index, (r) => setDirection(r, id, e.target.value === 'out'))}
            >
              <option value="out">这条记录 → 对方</option>
              <option value="in">对方 → 这条记录</option>
            </select>
          </label>
          <ChoiceField
            label="关系"
            value={relation.type}
            choices={RELATION_CHOICES}
            onChange={(type) => updateRelation(index, (r) => ({ ...r, type }))}
          />
          <label>
            <span>对方</span>
            <ChoiceSelect
              label="对方"
              value={otherEnd(relation, id)}
              choices={otherChoices}
              unknownLabel="未知记忆"
              lateFill
              onChange={(other) => updateRelation(index, (r) => setOtherEnd(r, id, other))}
            />
          </label>
          <button
            type="button"
            className="close"
            aria-label="删除关联"
            onClick={() => setRelations(relations.filter((_, i) => i !== index))}
          >
            ×
          </button>
        </div>
      ))}
    </section>
  );
}
