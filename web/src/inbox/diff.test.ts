import { describe, expect, test } from 'vitest';
import { entity, event, proposal, relation, snapshot } from '../pipeline/test-records';
import type { ProposedEntity } from '../pipeline/types';
import { diffSummary, displayValue, entityPreview, proposalDiff, rowLabel, SECRET_OVERWRITE, valueText } from './diff';

const E = '原文';

function update(id: string, name: string, parts: Partial<ProposedEntity> = {}): ProposedEntity {
  return { id, name, type: 'Phone / SIM', status: 'ACTIVE', attributes: {}, notes: '', evidence: E, ...parts };
}

const old = entity('old', 'Old SIM', 'SIM', { fields: [['monthly_cost', 10], ['pin', '0000', 'SECRET']] });
const acct = entity('acct', 'Gmail', 'Account');
const mail = entity('mail', 'Mail', 'Email');
const hidden = entity('hidden', 'Hidden', 'Generic', { privacy: 'SECRET' });
const SNAP = snapshot(
  [old, acct, mail, hidden],
  [
    relation('r1', 'acct', 'RECOVERS_WITH', 'old', 'PRIVATE', '找回'),
    relation('r2', 'old', 'USES', 'mail'),
    relation('r3', 'acct', 'USES', 'mail'),
    relation('r4', 'old', 'USES', 'hidden'),
  ],
  [event('v1', 'old', 'REVIEW', { dueAt: '2026-03', policy: 'REVIEW' }), event('v2', 'acct', 'EXPIRY')],
);

describe('proposal diff', () => {
  test('a new entity shows all its rows as additions', () => {
    const items = proposalDiff(
      proposal({
        entitiesToCreate: [
          { ref: 'sim', name: ' Acme ', type: 'Phone / SIM', status: 'PLANNED', attributes: { roles: ['备用', '收藏'], approx: true }, notes: '新卡', evidence: E },
        ],
      }),
      SNAP,
    );
    expect(items).toEqual([
      {
        id: 'sim',
        kind: 'add',
        label: ' Acme ',
        category: '记忆',
        automatic: false,
        rows: [
          { key: 'name', after: 'Acme' },
          { key: 'type', after: 'Phone / SIM' },
          { key: 'status', after: '计划中' },
          { key: 'attribute:roles', after: '备用、收藏' },
          { key: 'attribute:approx', after: '是' },
          { key: 'attribute:notes', after: '新卡' },
        ],
      },
    ]);
  });

  test('an update shows only the rows it changes, and none when it changes nothing', () => {
    const changed = proposalDiff(proposal({ entitiesToUpdate: [update('old', 'Old SIM', { attributes: { monthly_cost: 12 } })] }), SNAP);
    expect(changed).toEqual([
      { id: 'old', kind: 'update', label: 'Old SIM', category: '记忆', automatic: false, rows: [{ key: 'attribute:monthly_cost', before: '10', after: '12' }] },
    ]);
    expect(proposalDiff(proposal({ entitiesToUpdate: [update('old', ' Old SIM ', { attributes: { monthly_cost: 10 } })] }), SNAP)).toEqual([]);
  });

  test('re-creating a relation or event that exists shows nothing', () => {
    const items = proposalDiff(
      proposal({
        relationsToCreate: [{ from: 'acct', to: 'old', type: 'RECOVERS_WITH', note: 'x', evidence: E }],
        eventsToCreate: [{ entityRef: 'old', type: 'REVIEW', dueAt: '2026-03', precision: 'month', policy: 'REVIEW', note: '', evidence: E }],
      }),
      SNAP,
    );
    expect(items).toEqual([]);
  });

  test('removing a record lists it, then its relations and events as automatic removals', () => {
    const items = proposalDiff(proposal({ entitiesToDelete: [{ id: 'old', evidence: E }] }), SNAP);
    expect(items.map((item) => [item.category, item.kind, item.id, item.label, item.automatic])).toEqual([
      ['记忆', 'remove', 'old', 'Old SIM', false],
      ['关联', 'remove', 'r1', 'Gmail → Old SIM', true],
      ['关联', 'remove', 'r2', 'Old SIM → Mail', true],
      ['生命周期', 'remove', 'v1', 'Old SIM', true],
    ]);
    expect(items[0]?.rows).toEqual([
      { key: 'name', before: 'Old SIM' },
      { key: 'type', before: 'SIM' },
      { key: 'status', before: '使用中' },
      { key: 'attribute:monthly_cost', before: '10' },
    ]);
    expect(items[1]?.rows).toEqual([
      { key: 'relation', before: 'RECOVERS_WITH' },
      { key: 'notes', before: '找回' },
    ]);
    expect(items[3]?.rows).toEqual([
      { key: 'event', before: 'REVIEW' },
      { key: 'dueAt', before: '2026-03' },
      { key: 'policy', before: 'REVIEW' },
    ]);
    expect(diffSummary(items)).toEqual(['＋ 0 新增', '↔ 0 修改', '－ 4 删除']);
  });

  test('listed relation and event removals are not automatic', () => {
    const items = proposalDiff(proposal({ relationsToDelete: [{ id: 'r3', evidence: E }], eventsToDelete: [{ id: 'v2', evidence: E }] }), SNAP);
    expect(items.map((item) => [item.id, item.automatic, item.rows])).toEqual([
      ['r3', false, [{ key: 'relation', before: 'USES' }]],
      ['v2', false, [{ key: 'event', before: 'EXPIRY' }, { key: 'dueAt', before: '日期待定' }]],
    ]);
  });

  test('new relations and events are named by record names or refs', () => {
    const items = proposalDiff(
      proposal({
        entitiesToCreate: [{ ref: 'card', name: 'Visa', type: 'Payment Card', status: 'ACTIVE', attributes: {}, notes: '', evidence: E }],
        relationsToCreate: [
          { from: 'acct', to: 'card', type: 'PAID_BY', note: '', evidence: E },
          { from: 'acct', to: 'ghost', type: 'USES', note: '备注', evidence: E },
        ],
        eventsToCreate: [{ entityRef: 'card', type: 'EXPIRY', dueAt: '', precision: 'unknown', policy: 'DO_NOT_RENEW', note: '', evidence: E }],
      }),
      SNAP,
    );
    expect(items.slice(1).map((item) => [item.id, item.label, item.rows])).toEqual([
      ['acct:PAID_BY:card', 'Gmail → Visa', [{ key: 'relation', after: 'PAID_BY' }]],
      ['acct:USES:ghost', 'Gmail → ghost', [{ key: 'relation', after: 'USES' }, { key: 'notes', after: '备注' }]],
      ['card:EXPIRY:', 'Visa', [{ key: 'event', after: 'EXPIRY' }, { key: 'dueAt', after: '日期待定' }, { key: 'policy', after: 'DO_NOT_RENEW' }]],
    ]);
  });

  test('a relation to a hidden record never shows, even under a ref named like it', () => {
    const items = proposalDiff(
      proposal({
        entitiesToCreate: [{ ref: 'hidden', name: 'Decoy', type: 'Generic', status: 'ACTIVE', attributes: {}, notes: '', evidence: E }],
        relationsToDelete: [{ id: 'r4', evidence: E }],
      }),
      SNAP,
    );
    expect(items.map((item) => item.id)).toEqual(['hidden']);
  });

  test('a proposed SECRET field stops the preview', () => {
    expect(() => proposalDiff(proposal({ entitiesToUpdate: [update('old', 'Old SIM', { attributes: { pin: '1' } })] }), SNAP)).toThrow(SECRET_OVERWRITE);
  });
});

describe('entity preview', () => {
  const withNotes = entity('n', 'N', 'Generic', { fields: [['notes', '旧备注'], ['region', 'JP']] });
  test.each([
    ['新备注', '旧备注\n新备注'],
    ['旧备注', '旧备注'],
    ['', '旧备注'],
  ])('notes %j become %j', (notes, expected) => {
    const preview = entityPreview(withNotes, { id: 'n', name: 'N', type: 'Generic', status: 'ACTIVE', attributes: {}, notes, evidence: E });
    expect(preview.fields.find((f) => f.key === 'notes')?.value).toBe(expected);
  });

  test('removed keys go, written keys get their value type, new keys are appended', () => {
    const preview = entityPreview(withNotes, {
      id: 'n',
      name: 'N',
      type: 'Generic',
      status: 'INACTIVE',
      attributes: { cost: 5, roles: ['a'], flag: false },
      notes: '',
      evidence: E,
      attributesToRemove: ['region'],
    });
    expect(preview.status).toBe('INACTIVE');
    expect(preview.fields.map((f) => [f.key, f.valueType, f.privacy])).toEqual([
      ['notes', 'text', 'PRIVATE'],
      ['cost', 'number', 'PRIVATE'],
      ['roles', 'json', 'PRIVATE'],
      ['flag', 'boolean', 'PRIVATE'],
    ]);
    expect(preview.fields[1]?.id).toMatch(/^field-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(withNotes.fields).toHaveLength(2);
  });
});

test.each([
  ['dueAt', '2027-08-01T10:05:00Z', '2027/8/1 18:05:00'],
  ['dueAt', '2027-08', '2027-08'],
  ['dueAt', '2027-13-45Tnonsense', '2027-13-45Tnonsense'],
  ['relation', 'REGISTERED_WITH', '注册绑定'],
  ['event', 'REVIEW', '复查'],
  ['policy', 'DO_NOT_RENEW', '不续费'],
  ['policy', 'SOMETHING', 'SOMETHING'],
  ['attribute:region', 'REVIEW', 'REVIEW'],
  ['notes', '', '（空）'],
])('%s %j is shown as %j', (key, value, shown) => {
  expect(displayValue(key, value)).toBe(shown);
});

test.each([
  ['name', '名称'],
  ['recurrence', '重复规则'],
  ['notes', '备注'],
  ['attribute:monthly_cost', '月费'],
  ['attribute:plan', 'plan'],
  ['attribute:__proto__', '__proto__'],
])('row %s is labelled %s', (key, label) => {
  expect(rowLabel(key)).toBe(label);
});

test.each([
  [['a', 'b'], 'a、b'],
  [true, '是'],
  [false, '否'],
  [null, 'null'],
  [{ a: 1 }, '{"a":1}'],
  [1.5, '1.5'],
])('value %j reads %j', (value, text) => {
  expect(valueText(value)).toBe(text);
});
