// The forms that edit a proposal under review: one per entity, the attribute
// removals of the updates, one per new relation and one per new event. Every
// labelled control stands in a FieldRow; every fixed choice keeps a stored
// word outside its list, so that showing a proposal never changes it.
import { useState, type ReactNode } from 'react';
import { ChoiceSelect, wordChoices, type Choice } from '../app/ChoiceSelect';
import { fieldKeyLabel } from '../labels/labels';
import { PRECISION_CHOICES, PROPOSAL_POLICY_CHOICES } from '../labels/review-labels';
import { PROPOSAL_EVENT_TYPES, PROPOSAL_STATUSES, PROPOSAL_TYPES, RELATION_TYPES } from '../pipeline/vocabulary';
import type { ProposedEntity, ProposedEvent, ProposedRelation } from '../pipeline/types';
import type { FormRef } from './review';
import { inputText } from './values';

const TYPE_CHOICES = wordChoices(PROPOSAL_TYPES);
const STATUS_CHOICES = wordChoices(PROPOSAL_STATUSES);
const RELATION_CHOICES = wordChoices(RELATION_TYPES);
const EVENT_TYPE_CHOICES = wordChoices(PROPOSAL_EVENT_TYPES);

/** One labelled control of a proposal form: the label's text, then the control. */
function FieldRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label>
      {label}
      {children}
    </label>
  );
}

/** A text input in its row. */
function TextRow({ label, value, onChange }: { label: string; value: string; onChange: (text: string) => void }) {
  return (
    <FieldRow label={label}>
      <input type="text" value={value} onChange={(e) => onChange(e.target.value)} />
    </FieldRow>
  );
}

/** A choice in its row; `lateFill` for the record choices, which grow with the collection. */
function ChoiceRow({
  label,
  value,
  choices,
  onChange,
  disabled,
  lateFill,
}: {
  label: string;
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
  disabled?: boolean;
  lateFill?: boolean;
}) {
  return (
    <FieldRow label={label}>
      <ChoiceSelect value={value} choices={choices} onChange={onChange} disabled={disabled} lateFill={lateFill} />
    </FieldRow>
  );
}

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
      <TextRow label="名称" value={item.name} onChange={(name) => handlers.edit({ name })} />
      <ChoiceRow label="类型" value={item.type} choices={TYPE_CHOICES} disabled={!isNew} onChange={(type) => handlers.edit({ type })} />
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
        <FieldRow label="备注">
          <textarea rows={2} value={item.notes} onChange={(e) => handlers.edit({ notes: e.target.value })} />
        </FieldRow>
        <ChoiceRow label="状态" value={item.status} choices={STATUS_CHOICES} onChange={(status) => handlers.edit({ status })} />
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
      <ChoiceRow label="从" value={relation.from} choices={choices} lateFill onChange={(from) => onEdit({ from })} />
      <ChoiceRow label="关系" value={relation.type} choices={RELATION_CHOICES} onChange={(type) => onEdit({ type })} />
      <ChoiceRow label="到" value={relation.to} choices={choices} lateFill onChange={(to) => onEdit({ to })} />
      <TextRow label="关联备注" value={relation.note} onChange={(note) => onEdit({ note })} />
      <button type="button" className="link" onClick={onRemove}>
        移除关联
      </button>
      <p className="evidence">原文依据：{relation.evidence}</p>
    </div>
  );
}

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
      <ChoiceRow label="记忆" value={event.entityRef} choices={choices} lateFill onChange={(entityRef) => onEdit({ entityRef })} />
      <ChoiceRow label="事件" value={event.type} choices={EVENT_TYPE_CHOICES} onChange={(type) => onEdit({ type })} />
      <ChoiceRow label="日期精度" value={event.precision} choices={PRECISION_CHOICES} onChange={(precision) => onEdit({ precision })} />
      <FieldRow label="日期">
        <input
          type="text"
          value={event.dueAt}
          placeholder={dateHint(event.precision)}
          disabled={event.precision === 'unknown'}
          onChange={(e) => onEdit({ dueAt: e.target.value })}
        />
      </FieldRow>
      <ChoiceRow label="续费策略" value={event.policy} choices={PROPOSAL_POLICY_CHOICES} onChange={(policy) => onEdit({ policy })} />
      <TextRow label="备注" value={event.note} onChange={(note) => onEdit({ note })} />
      <button type="button" className="link" onClick={onRemove}>
        移除事件
      </button>
      <p className="evidence">原文依据：{event.evidence}</p>
    </div>
  );
}
