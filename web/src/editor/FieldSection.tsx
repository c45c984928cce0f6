// The record editor's section "字段": the rows of the entity's visible fields,
// with the type template and "＋ 字段". SECRET fields are never rows.

import type { Dispatch, SetStateAction } from 'react';
import { tableChoices } from '../app/ChoiceSelect';
import { VALUE_TYPES, VISIBILITY } from '../labels/editor-labels';
import { fieldKeyLabel, hasFieldKeyLabel } from '../labels/labels';
import { newFieldRow, replaceAt, type FieldRow } from './editor-model';
import { ChoiceField } from './ChoiceField';

const VALUE_TYPE_CHOICES = tableChoices(VALUE_TYPES);
export const VISIBILITY_CHOICES = tableChoices(VISIBILITY);

/** The accessible name of a key input: the key's display label, the key, or "字段名称" while empty. */
function keyLabel(key: string): string {
  if (key.trim() === '') return '字段名称';
  return hasFieldKeyLabel(key) ? fieldKeyLabel(key) : key;
}

export function FieldSection({
  entityId,
  rows,
  setRows,
  onUseTemplate,
}: {
  entityId: string;
  rows: readonly FieldRow[];
  setRows: Dispatch<SetStateAction<FieldRow[]>>;
  onUseTemplate: () => void;
}) {
  const updateRow = (index: number, change: (row: FieldRow) => FieldRow) => setRows((current) => replaceAt(current, index, change));
  return (
    <section className="editor-section">
      <header className="section-head">
        <h3>字段</h3>
        <button type="button" onClick={onUseTemplate}>
          使用类型模板
        </button>
        <button type="button" onClick={() => setRows([...rows, newFieldRow(entityId)])}>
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
          <ChoiceField
            label="格式"
            value={row.field.valueType}
            choices={VALUE_TYPE_CHOICES}
            onChange={(valueType) => updateRow(index, (r) => ({ ...r, field: { ...r.field, valueType } }))}
          />
          <ChoiceField
            label="隐私"
            value={row.field.privacy}
            choices={VISIBILITY_CHOICES}
            onChange={(privacy) => updateRow(index, (r) => ({ ...r, field: { ...r.field, privacy } }))}
          />
          <button type="button" className="close" aria-label="删除字段" onClick={() => setRows(rows.filter((_, i) => i !== index))}>
            ×
          </button>
        </div>
      ))}
    </section>
  );
}
