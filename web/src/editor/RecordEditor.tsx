// The record editor dialog: one entity with its fields, relations and events,
// edited on private copies and saved as a whole snapshot.

import { useMemo, useRef, useState } from 'react';
import { messageOf } from '../app/api';
import { LongSelect } from '../app/LongSelect';
import { Modal } from '../app/Modal';
import { visibleEntities } from '../app/per-snapshot';
import { useShell } from '../app/use-shell';
import { isSecret, type Entity, type Event, type Relation, type Snapshot } from '../app/types';
import { nowText } from '../labels/dates';
import {
  categoryLabel,
  eventTypeLabel,
  fieldKeyLabel,
  hasFieldKeyLabel,
  RELATION_TYPES,
  statusLabel,
} from '../labels/labels';
import {
  applyTemplate,
  buildDelete,
  buildSave,
  CUSTOM_TYPE_LABEL,
  deepCopy,
  deleteQuestion,
  EDITOR_STATUSES,
  EVENT_POLICIES,
  EVENT_STATUSES,
  EVENT_TYPES,
  fieldRowsOf,
  hasRelations,
  isOutgoing,
  newEntity,
  newEventRow,
  newFieldRow,
  newRelationRow,
  OFFERED_TYPES,
  otherEnd,
  setDirection,
  setEventDate,
  setOtherEnd,
  TAG_CHIPS,
  toggleTag,
  splitTags,
  VALUE_TYPES,
  VISIBILITY,
  type FieldRow,
} from './editor-model';

interface Choice {
  value: string;
  label: string;
}

/** A select whose current value stays selectable even when it is not offered. */
function ChoiceSelect({
  value,
  choices,
  onChange,
  label,
  unknownLabel,
  disabled,
}: {
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
  label: string;
  unknownLabel?: string;
  disabled?: boolean;
}) {
  const known = choices.some((choice) => choice.value === value);
  return (
    <select aria-label={label} value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
      {!known && <option value={value}>{unknownLabel ?? value}</option>}
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

const pairs = (list: readonly (readonly [string, string])[]): Choice[] => list.map(([value, label]) => ({ value, label }));
const STATUS_CHOICES = EDITOR_STATUSES.map((value) => ({ value, label: statusLabel(value) }));
const VISIBILITY_CHOICES = pairs(VISIBILITY);
const VALUE_TYPE_CHOICES = pairs(VALUE_TYPES);
const RELATION_CHOICES = pairs(RELATION_TYPES);
const EVENT_TYPE_CHOICES = EVENT_TYPES.map((value) => ({ value, label: eventTypeLabel(value) }));
const POLICY_CHOICES = pairs(EVENT_POLICIES);
const EVENT_STATUS_CHOICES = pairs(EVENT_STATUSES);
const CUSTOM = '\u0000custom';

function keyLabel(key: string): string {
  if (key.trim() === '') return '字段名称';
  return hasFieldKeyLabel(key) ? fieldKeyLabel(key) : key;
}

interface EditorCopies {
  base: Snapshot;
  entity: Entity;
  rows: FieldRow[];
  tagText: string;
  custom: boolean;
  relations: Relation[];
  events: Event[];
}

/**
 * What the editor works on. The base is the snapshot as it is now: snapshots
 * are never changed in place and a save builds new lists, so holding it is
 * as good as a copy. What the editor changes is copied.
 */
function openCopies(snapshot: Snapshot, given: Entity | null): EditorCopies {
  const base = snapshot;
  const entity = given ? deepCopy(given) : newEntity(nowText());
  const id = entity.id;
  return {
    base,
    entity,
    rows: fieldRowsOf(entity),
    tagText: entity.tags.join('，'),
    custom: !OFFERED_TYPES.includes(entity.category),
    relations: deepCopy(base.relations.filter((r) => !isSecret(r) && (r.sourceId === id || r.targetId === id))),
    events: deepCopy(base.events.filter((e) => e.entityId === id)),
  };
}

export function RecordEditor() {
  const [state, shell] = useShell();
  const existing = state.editorEntity !== null;
  const [copies] = useState(() => openCopies(state.snapshot, state.editorEntity));
  const [entity, setEntity] = useState(copies.entity);
  const [rows, setRows] = useState(copies.rows);
  const [tagText, setTagText] = useState(copies.tagText);
  const [custom, setCustom] = useState(copies.custom);
  const [relations, setRelations] = useState(copies.relations);
  const [events, setEvents] = useState(copies.events);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const openKey = useRef(state.editorKey);
  const id = entity.id;
  // The other records, once per opening (the base does not change).
  const others = useMemo(() => visibleEntities(copies.base).filter((e) => e.id !== id), [copies.base, id]);
  const otherChoices = useMemo(() => others.map((e) => ({ value: e.id, label: e.name })), [others]);
  const tags = splitTags(tagText);

  const stillOpen = () => shell.get().editorOpen && shell.get().editorKey === openKey.current;
  const close = () => shell.closeEditor();

  const updateRow = (index: number, change: (row: FieldRow) => FieldRow) =>
    setRows((current) => current.map((row, i) => (i === index ? change(row) : row)));
  const updateRelation = (index: number, change: (relation: Relation) => Relation) =>
    setRelations((current) => current.map((r, i) => (i === index ? change(r) : r)));
  const updateEvent = (index: number, change: (event: Event) => Event) =>
    setEvents((current) => current.map((e, i) => (i === index ? change(e) : e)));

  async function save() {
    if (saving) return;
    setSaving(true);
    setError('');
    try {
      const built = buildSave(copies.base, { entity, rows, tagText, relations, events }, nowText());
      if (typeof built === 'string') throw new Error(built);
      const saved = await shell.call<Snapshot>('save_snapshot', { snapshot: built, unlinkIds: [] });
      if (stillOpen()) shell.editorSaved(saved, id);
    } catch (failure) {
      if (stillOpen()) setError(messageOf(failure));
    } finally {
      setSaving(false);
    }
  }

  async function remove() {
    if (saving) return;
    const linked = hasRelations(shell.get().snapshot, id);
    if (!window.confirm(deleteQuestion(entity.name, linked))) return;
    setSaving(true);
    setError('');
    try {
      const saved = await shell.call<Snapshot>('save_snapshot', {
        snapshot: buildDelete(copies.base, id),
        unlinkIds: linked ? [id] : [],
      });
      if (stillOpen()) shell.editorSaved(saved, '');
    } catch (failure) {
      if (stillOpen()) setError(messageOf(failure));
    } finally {
      setSaving(false);
    }
  }

  function useTemplate() {
    if (rows.length > 0 && !window.confirm('更换类型并替换当前字段？')) return;
    const { templateId, rows: templateRows } = applyTemplate(id, entity.category);
    setEntity((current) => ({ ...current, templateId }));
    setRows(templateRows);
  }

  return (
    <Modal
      className="editor-dialog"
      labelledBy="editor-title"
      onCancel={() => {
        if (!saving) close();
      }}
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <header className="dialog-head">
          <h2 id="editor-title">{existing ? '编辑记录' : '新建记录'}</h2>
          <button type="button" className="close" aria-label="关闭" disabled={saving} onClick={close}>
            ×
          </button>
        </header>
        {error !== '' && (
          <p className="error-line" role="alert">
            {error}
          </p>
        )}
        <div className="editor-grid">
          <label>
            <span>名称</span>
            <input
              required
              maxLength={500}
              value={entity.name}
              onChange={(e) => setEntity({ ...entity, name: e.target.value })}
            />
          </label>
          <label>
            <span>类型</span>
            <select
              value={custom ? CUSTOM : entity.category}
              onChange={(e) => {
                if (e.target.value === CUSTOM) {
                  setCustom(true);
                  setEntity({ ...entity, category: '' });
                } else {
                  setCustom(false);
                  setEntity({ ...entity, category: e.target.value });
                }
              }}
            >
              {OFFERED_TYPES.map((type) => (
                <option key={type} value={type}>
                  {categoryLabel(type)}
                </option>
              ))}
              <option value={CUSTOM}>{CUSTOM_TYPE_LABEL}</option>
            </select>
          </label>
          {custom && (
            <label>
              <span>自定义类型</span>
              <input
                required
                maxLength={100}
                value={entity.category}
                onChange={(e) => setEntity({ ...entity, category: e.target.value })}
              />
            </label>
          )}
          <label>
            <span>状态</span>
            <ChoiceSelect
              label="状态"
              value={entity.status}
              choices={STATUS_CHOICES}
              onChange={(status) => setEntity({ ...entity, status })}
            />
          </label>
          <label>
            <span>可见性</span>
            <ChoiceSelect
              label="可见性"
              value={entity.privacy}
              choices={VISIBILITY_CHOICES}
              onChange={(privacy) => setEntity({ ...entity, privacy })}
            />
          </label>
        </div>
        <label className="editor-tags">
          <span>标签</span>
          <textarea
            rows={1}
            maxLength={1000}
            placeholder="用逗号分隔，也可自定义"
            value={tagText}
            onChange={(e) => setTagText(e.target.value)}
          />
        </label>
        <div className="tag-chips">
          {TAG_CHIPS.map((word) => (
            <button
              key={word}
              type="button"
              className="chip"
              aria-pressed={tags.includes(word)}
              onClick={() => setTagText(toggleTag(tagText, word))}
            >
              {word}
            </button>
          ))}
        </div>

        <section className="editor-section">
          <header className="section-head">
            <h3>字段</h3>
            <button type="button" onClick={useTemplate}>
              使用类型模板
            </button>
            <button type="button" onClick={() => setRows([...rows, newFieldRow(id)])}>
              ＋ 字段
            </button>
          </header>
          {rows.map((row, index) => (
            <div key={row.field.id} className="editor-row field-row">
              <label>
                <span>字段</span>
                <input
                  required
                  maxLength={100}
                  aria-label={keyLabel(row.field.key)}
                  placeholder="如尾号、余额、备注"
                  value={row.field.key}
                  onChange={(e) => updateRow(index, (r) => ({ ...r, field: { ...r.field, key: e.target.value } }))}
                />
              </label>
              <label>
                <span>值</span>
                {row.field.valueType === 'boolean' ? (
                  <select required value={row.text} onChange={(e) => updateRow(index, (r) => ({ ...r, text: e.target.value }))}>
                    <option value="">请选择</option>
                    <option value="true">是</option>
                    <option value="false">否</option>
                  </select>
                ) : (
                  <input
                    required
                    maxLength={100000}
                    type={row.field.valueType === 'url' ? 'url' : 'text'}
                    inputMode={row.field.valueType === 'number' ? 'decimal' : undefined}
                    placeholder={row.field.valueType === 'date' ? 'YYYY-MM-DD' : undefined}
                    value={row.text}
                    onChange={(e) => updateRow(index, (r) => ({ ...r, text: e.target.value }))}
                  />
                )}
              </label>
              <label>
                <span>格式</span>
                <ChoiceSelect
                  label="格式"
                  value={row.field.valueType}
                  choices={VALUE_TYPE_CHOICES}
                  onChange={(valueType) => updateRow(index, (r) => ({ ...r, field: { ...r.field, valueType } }))}
                />
              </label>
              <label>
                <span>隐私</span>
                <ChoiceSelect
                  label="隐私"
                  value={row.field.privacy}
                  choices={VISIBILITY_CHOICES}
                  onChange={(privacy) => updateRow(index, (r) => ({ ...r, field: { ...r.field, privacy } }))}
                />
              </label>
              <button
                type="button"
                className="close"
                aria-label="删除字段"
                onClick={() => setRows(rows.filter((_, i) => i !== index))}
              >
                ×
              </button>
            </div>
          ))}
        </section>

        <section className="editor-section">
          <header className="section-head">
            <h3>关联</h3>
            <button
              type="button"
              disabled={others.length === 0}
              onClick={() => setRelations([...relations, newRelationRow(id, others[0]?.id ?? '', nowText())])}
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
              <label>
                <span>关系</span>
                <ChoiceSelect
                  label="关系"
                  value={relation.type}
                  choices={RELATION_CHOICES}
                  onChange={(type) => updateRelation(index, (r) => ({ ...r, type }))}
                />
              </label>
              <label>
                <span>对方</span>
                <LongSelect
                  label="对方"
                  value={otherEnd(relation, id)}
                  choices={otherChoices}
                  unknownLabel="未知记忆"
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

        <section className="editor-section">
          <header className="section-head">
            <h3>提醒</h3>
            <button type="button" onClick={() => setEvents([...events, newEventRow(id)])}>
              ＋ 提醒
            </button>
          </header>
          {events.map((event, index) => (
            <div key={event.id} className="editor-row event-row">
              <label>
                <span>事项</span>
                <ChoiceSelect
                  label="事项"
                  value={event.type}
                  choices={EVENT_TYPE_CHOICES}
                  onChange={(type) => updateEvent(index, (e) => ({ ...e, type }))}
                />
              </label>
              <label>
                <span>日期</span>
                <input
                  required
                  placeholder="YYYY-MM-DD"
                  value={event.dueAt ?? ''}
                  onChange={(e) => updateEvent(index, (ev) => setEventDate(ev, e.target.value))}
                />
              </label>
              <label>
                <span>处理</span>
                <ChoiceSelect
                  label="处理"
                  value={event.policy ?? ''}
                  choices={POLICY_CHOICES}
                  onChange={(policy) => updateEvent(index, (e) => ({ ...e, policy }))}
                />
              </label>
              <label>
                <span>状态</span>
                <ChoiceSelect
                  label="状态"
                  value={event.status}
                  choices={EVENT_STATUS_CHOICES}
                  onChange={(status) => updateEvent(index, (e) => ({ ...e, status }))}
                />
              </label>
              <button
                type="button"
                className="close"
                aria-label="删除提醒"
                onClick={() => setEvents(events.filter((_, i) => i !== index))}
              >
                ×
              </button>
            </div>
          ))}
        </section>

        <footer className="dialog-foot">
          {existing && (
            <button type="button" className="danger" disabled={saving} onClick={() => void remove()}>
              删除记录
            </button>
          )}
          <span className="spacer" />
          <button type="button" disabled={saving} onClick={close}>
            取消
          </button>
          <button type="submit" className="primary" disabled={saving}>
            {saving ? '保存中…' : '保存'}
          </button>
        </footer>
      </form>
    </Modal>
  );
}
