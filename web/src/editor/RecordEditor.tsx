// The record editor dialog: one entity with its fields, relations and events,
// edited on private copies and saved as a whole snapshot. The entity's own
// inputs are here; the three lists are sections of their own.

import { useMemo, useRef, useState } from 'react';
import { messageOf } from '../app/api';
import { Modal } from '../app/Modal';
import { visibleEntities } from '../app/per-snapshot';
import { useShell } from '../app/use-shell';
import { isSecret, type Entity, type Event, type Relation, type Snapshot } from '../app/types';
import { nowText } from '../labels/dates';
import { CUSTOM_TYPE_LABEL, EDITOR_STATUSES, OFFERED_TYPES, TAG_CHIPS } from '../labels/editor-labels';
import { categoryLabel, statusLabel } from '../labels/labels';
import {
  applyTemplate,
  buildDelete,
  buildSave,
  deepCopy,
  deleteQuestion,
  fieldRowsOf,
  hasRelations,
  newEntity,
  toggleTag,
  splitTags,
  type FieldRow,
} from './editor-model';
import { ChoiceField } from './ChoiceField';
import { EventSection } from './EventSection';
import { FieldSection, VISIBILITY_CHOICES } from './FieldSection';
import { RelationSection } from './RelationSection';

const STATUS_CHOICES = EDITOR_STATUSES.map((value) => ({ value, label: statusLabel(value) }));
const CUSTOM = '\u0000custom';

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
  const otherChoices = useMemo(
    () => visibleEntities(copies.base).filter((e) => e.id !== id).map((e) => ({ value: e.id, label: e.name })),
    [copies.base, id],
  );
  const tags = splitTags(tagText);

  const stillOpen = () => shell.get().editorOpen && shell.get().editorKey === openKey.current;
  const close = () => shell.closeEditor();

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
          <ChoiceField
            label="状态"
            value={entity.status}
            choices={STATUS_CHOICES}
            onChange={(status) => setEntity({ ...entity, status })}
          />
          <ChoiceField
            label="可见性"
            value={entity.privacy}
            choices={VISIBILITY_CHOICES}
            onChange={(privacy) => setEntity({ ...entity, privacy })}
          />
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

        <FieldSection entityId={id} rows={rows} setRows={setRows} onUseTemplate={useTemplate} />
        <RelationSection entityId={id} relations={relations} setRelations={setRelations} otherChoices={otherChoices} />
        <EventSection entityId={id} events={events} setEvents={setEvents} />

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
