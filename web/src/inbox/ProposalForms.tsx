// The forms that edit a proposal under review: one per entity, the attribute
// removals of the updates, one per new relation and one per new event.
import { useState } from 'react';
import { LongSelect } from '../app/LongSelect';
import { fieldKeyLabel } from '../labels/labels';
import { PROPOSAL_EVENT_TYPES, PROPOSAL_STATUSES, PROPOSAL_TYPES, RELATION_TYPES } from '../pipeline/vocabulary';
import type { ProposedEntity, ProposedEvent, ProposedRelation } from '../pipeline/types';
import type { Choice, FormRef } from './review';
import { inputText } from './values';

export interface EntityFormHandlers {
  remove: () => void;
  edit: (patch: Partial<Pick<ProposedEntity, 'name' | 'type' | 'status' | 'notes'>>) => void;
  typeAttribute: (key: string, text: string) => void;
  chooseBoolean: (key: string, value: boolean) => void;
  removeAttribute: (key: string) => void;
}

export function EntityForm({ form, item, handlers }: { form: FormRef; item: ProposedEntity; handlers: EntityFormHandlers }) {
  const isNew = form.list === 'entitiesToCreate';
  const owner = item.ref ?? item.id ?? '';
  return (
    <div className="proposal-form">
      <div className="proposal-form-head">
        <span className="pill">{isNew ? '新记忆' : '更新已有记忆'}</span>
        <button type="button" className="link" onClick={handlers.remove}>
          移除
        </button>
      </div>
      <label>
        名称
        <input type="text" value={item.name} onChange={(e) => handlers.edit({ name: e.target.value })} />
      </label>
      <label>
        类型
        <select value={item.type} disabled={!isNew} onChange={(e) => handlers.edit({ type: e.target.value })}>
          {withCurrent(PROPOSAL_TYPES, item.type).map((type) => (
            <option key={type} value={type}>
              {type}
            </option>
          ))}
        </select>
      </label>
      {Object.entries(item.attributes).map(([key, value]) => (
        <div key={key} className="proposal-attribute">
          <span className="proposal-attribute-label">{fieldKeyLabel(key)}</span>
          {typeof value === 'boolean' ? (
            <select
              aria-label={`${item.name} ${key}`}
              value={value ? 'true' : 'false'}
              onChange={(e) => handlers.chooseBoolean(key, e.target.value === 'true')}
            >
              <option value="true">是</option>
              <option value="false">否</option>
            </select>
          ) : (
            <AttributeInput
              key={`${owner}:${key}`}
              label={`${item.name} ${key}`}
              value={value}
              onType={(text) => handlers.typeAttribute(key, text)}
            />
          )}
          <button type="button" className="link" title="取消此字段变更" onClick={() => handlers.removeAttribute(key)}>
            ×
          </button>
        </div>
      ))}
      <details>
        <summary>备注、状态与原文依据</summary>
        <label>
          备注
          <textarea rows={2} value={item.notes} onChange={(e) => handlers.edit({ notes: e.target.value })} />
        </label>
        <label>
          状态
          <select value={item.status} onChange={(e) => handlers.edit({ status: e.target.value })}>
            {withCurrent(PROPOSAL_STATUSES, item.status).map((status) => (
              <option key={status} value={status}>
                {status}
              </option>
            ))}
          </select>
        </label>
        <p className="evidence">原文依据：{item.evidence}</p>
      </details>
    </div>
  );
}

/**
 * A text input that shows what the user typed, also while it is not a valid
 * number and the stored value stays the old one.
 */
function AttributeInput({ label, value, onType }: { label: string; value: unknown; onType: (text: string) => void }) {
  const [text, setText] = useState(() => inputText(value));
  return (
    <input
      type="text"
      aria-label={label}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onType(e.target.value);
      }}
    />
  );
}

/** The fixed words, with a stored word outside them kept so that a choice never changes it silently. */
function withCurrent(words: readonly string[], current: string): string[] {
  return words.includes(current) ? [...words] : [current, ...words];
}

function withCurrentChoice(choices: readonly Choice[], current: string): Choice[] {
  return choices.some((choice) => choice.value === current) ? [...choices] : [{ value: current, label: current }, ...choices];
}

/** A record choice; a current value that is not among the choices stays, shown as itself. */
function RecordSelect({ label, value, choices, onChange }: { label: string; value: string; choices: readonly Choice[]; onChange: (value: string) => void }) {
  return (
    <label>
      {label}
      <LongSelect value={value} choices={choices} onChange={onChange} />
    </label>
  );
}

export function RemovalBlock({ item, onKeep }: { item: ProposedEntity; onKeep: (key: string) => void }) {
  return (
    <div className="proposal-form">
      <h4>{item.name} · 删除属性</h4>
      {(item.attributesToRemove ?? []).map((key) => (
        <div key={key} className="proposal-attribute">
          <span>{fieldKeyLabel(key)}</span>
          <button type="button" className="link" onClick={() => onKeep(key)}>
            取消删除
          </button>
        </div>
      ))}
    </div>
  );
}

export function RelationForm({
  relation,
  choices,
  onEdit,
  onRemove,
}: {
  relation: ProposedRelation;
  choices: readonly Choice[];
  onEdit: (patch: Partial<Pick<ProposedRelation, 'from' | 'to' | 'type' | 'note'>>) => void;
  onRemove: () => void;
}) {
  return (
    <div className="proposal-form">
      <RecordSelect label="从" value={relation.from} choices={choices} onChange={(from) => onEdit({ from })} />
      <label>
        关系
        <select value={relation.type} onChange={(e) => onEdit({ type: e.target.value })}>
          {withCurrent(RELATION_TYPES, relation.type).map((type) => (
            <option key={type} value={type}>
              {type}
            </option>
          ))}
        </select>
      </label>
      <RecordSelect label="到" value={relation.to} choices={choices} onChange={(to) => onEdit({ to })} />
      <label>
        关联备注
        <input type="text" value={relation.note} onChange={(e) => onEdit({ note: e.target.value })} />
      </label>
      <button type="button" className="link" onClick={onRemove}>
        移除关联
      </button>
      <p className="evidence">原文依据：{relation.evidence}</p>
    </div>
  );
}

const PRECISION_CHOICES: readonly Choice[] = [
  { value: 'day', label: '具体日期' },
  { value: 'month', label: '月份' },
  { value: 'year', label: '年份' },
  { value: 'unknown', label: '还不确定' },
];

const POLICY_CHOICES: readonly Choice[] = [
  { value: 'DO_NOT_RENEW', label: '不续费' },
  { value: 'AUTO_RENEW', label: '自动续费' },
  { value: 'MANUAL', label: '手动续费' },
  { value: 'REVIEW', label: '再决定' },
];

function dateHint(precision: string): string {
  if (precision === 'month') return '2026-12';
  if (precision === 'year') return '2026';
  return '2026-12-15';
}

export function EventForm({
  event,
  choices,
  onEdit,
  onRemove,
}: {
  event: ProposedEvent;
  choices: readonly Choice[];
  onEdit: (patch: Partial<Pick<ProposedEvent, 'entityRef' | 'type' | 'dueAt' | 'precision' | 'policy' | 'note'>>) => void;
  onRemove: () => void;
}) {
  return (
    <div className="proposal-form">
      <RecordSelect label="记忆" value={event.entityRef} choices={choices} onChange={(entityRef) => onEdit({ entityRef })} />
      <label>
        事件
        <select value={event.type} onChange={(e) => onEdit({ type: e.target.value })}>
          {withCurrent(PROPOSAL_EVENT_TYPES, event.type).map((type) => (
            <option key={type} value={type}>
              {type}
            </option>
          ))}
        </select>
      </label>
      <label>
        日期精度
        <select value={event.precision} onChange={(e) => onEdit({ precision: e.target.value })}>
          {withCurrentChoice(PRECISION_CHOICES, event.precision).map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        日期
        <input
          type="text"
          value={event.dueAt}
          placeholder={dateHint(event.precision)}
          disabled={event.precision === 'unknown'}
          onChange={(e) => onEdit({ dueAt: e.target.value })}
        />
      </label>
      <label>
        续费策略
        <select value={event.policy} onChange={(e) => onEdit({ policy: e.target.value })}>
          {withCurrentChoice(POLICY_CHOICES, event.policy).map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        备注
        <input type="text" value={event.note} onChange={(e) => onEdit({ note: e.target.value })} />
      </label>
      <button type="button" className="link" onClick={onRemove}>
        移除事件
      </button>
      <p className="evidence">原文依据：{event.evidence}</p>
    </div>
  );
}
