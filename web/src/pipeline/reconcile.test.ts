import { expect, test } from 'vitest';
import { reconcile } from './reconcile';
import { entity, proposal, snapshot } from './test-records';
import type { Proposal, ProposedEntity } from './types';

const TEXT = 'Old SIM 月费改成 12 元，Gmail 账号用它找回';

function newSim(name = 'Old SIM', type = 'Phone / SIM'): ProposedEntity {
  return { ref: 'sim', name, type, status: 'ACTIVE', attributes: { monthly_cost: 12 }, notes: '', evidence: TEXT };
}

function withSimLinks(parts: Partial<Proposal> = {}): Proposal {
  return proposal({
    entitiesToCreate: [newSim()],
    relationsToCreate: [{ from: 'acct', to: 'sim', type: 'RECOVERS_WITH', note: '', evidence: TEXT }],
    eventsToCreate: [{ entityRef: 'sim', type: 'REVIEW', dueAt: '', precision: 'unknown', policy: 'REVIEW', note: '', evidence: TEXT }],
    ...parts,
  });
}

const account = entity('acct', 'Gmail 账号', 'Account');

test('a new record that matches one stored record by name key and type becomes its update', () => {
  const snap = snapshot([entity('old', 'old sim', 'SIM', { updatedAt: 'v1' }), account]);
  const result = reconcile(withSimLinks(), snap, TEXT);
  expect(result.ok).toBe(true);
  if (!result.ok) return;
  expect(result.value.entitiesToCreate).toEqual([]);
  expect(result.value.entitiesToUpdate).toEqual([
    { id: 'old', expectedUpdatedAt: 'v1', name: 'Old SIM', type: 'Phone / SIM', status: 'ACTIVE', attributes: { monthly_cost: 12 }, notes: '', evidence: TEXT },
  ]);
  expect(result.value.relationsToCreate[0]?.to).toBe('old');
  expect(result.value.eventsToCreate[0]?.entityRef).toBe('old');
});

test('the name key folds width and case', () => {
  const snap = snapshot([entity('old', ' OLD SIM ', 'Phone / SIM'), account]);
  const result = reconcile(withSimLinks({ entitiesToCreate: [newSim('Ｏｌｄ ＳＩＭ')] }), snap, TEXT);
  expect(result.ok && result.value.entitiesToUpdate.map((u) => u.id)).toEqual(['old']);
});

test.each([
  ['another type', [entity('old', 'Old SIM', 'Email'), account], []],
  ['a SECRET record', [entity('old', 'Old SIM', 'SIM', { privacy: 'SECRET' }), account], []],
  ['two matches', [entity('a', 'Old SIM', 'SIM'), entity('b', 'old sim', 'Phone / SIM'), account], ['“Old SIM”匹配多个现有记忆，请修改名称或重新说明。']],
])('with %s the record stays new', (_, entities, notes) => {
  const result = reconcile(withSimLinks(), snapshot(entities), TEXT);
  expect(result.ok).toBe(true);
  if (!result.ok) return;
  expect(result.value.entitiesToCreate.map((e) => e.ref)).toEqual(['sim']);
  expect(result.value.relationsToCreate[0]?.to).toBe('sim');
  expect(result.value.uncertainty).toEqual(notes);
});

test('a match that the proposal already updates is a repeated change', () => {
  const snap = snapshot([entity('old', 'Old SIM', 'SIM'), account]);
  const { ref: _ref, ...rest } = newSim();
  const update = { id: 'old', ...rest };
  const result = reconcile(withSimLinks({ entitiesToUpdate: [update] }), snap, TEXT);
  expect(result).toEqual({ ok: false, message: '模型对同一实体提出了重复修改，请重试' });
});

test('updates and entity removals get the stored versions, replacing stale ones', () => {
  const text = '删除 Old SIM，Gmail 账号 备注 主号';
  const snap = snapshot([entity('old', 'Old SIM', 'SIM', { updatedAt: 'v9' }), entity('acct', 'Gmail 账号', 'Account', { updatedAt: 'v3' })]);
  const result = reconcile(
    proposal({
      entitiesToUpdate: [{ id: 'acct', expectedUpdatedAt: 'stale', name: 'Gmail 账号', type: 'Account', status: 'ACTIVE', attributes: {}, notes: '主号', evidence: text }],
      entitiesToDelete: [{ id: 'old', evidence: text }],
    }),
    snap,
    text,
  );
  expect(result.ok && result.value.entitiesToUpdate[0]?.expectedUpdatedAt).toBe('v3');
  expect(result.ok && result.value.entitiesToDelete?.[0]?.expectedUpdatedAt).toBe('v9');
});

test.each([
  [proposal({ entitiesToUpdate: [{ id: 'ghost', name: 'x', type: 'Generic', status: 'ACTIVE', attributes: {}, notes: '', evidence: TEXT }] }), '模型引用了不存在或不可访问的实体，请重试'],
  [proposal({ entitiesToDelete: [{ id: 'ghost', evidence: TEXT }] }), '待删除记忆不存在或不可访问'],
])('a target that is gone fails', (value, message) => {
  expect(reconcile(value, snapshot([account]), TEXT)).toEqual({ ok: false, message });
});

test('the result passes the proposal check again', () => {
  const snap = snapshot([entity('old', 'Old SIM', 'SIM'), account]);
  const result = reconcile(withSimLinks({ entitiesToCreate: [{ ...newSim(), evidence: 'not in text' }] }), snap, TEXT);
  expect(result).toEqual({ ok: false, message: '提案缺少原文依据，请重试' });
});
