import { describe, expect, test } from 'vitest';
import { checkProposal } from './check';
import { entity, event, proposal, relation, snapshot } from './test-records';
import type { Proposal, ProposedEntity } from './types';

// Every item's evidence is the whole captured text, as the post-processing makes it.
function withEvidence(p: Proposal, text: string): Proposal {
  const lists = [p.entitiesToCreate, p.entitiesToUpdate, p.relationsToCreate, p.eventsToCreate, p.entitiesToDelete ?? [], p.relationsToDelete ?? [], p.eventsToDelete ?? []];
  for (const list of lists) for (const item of list) item.evidence ??= text;
  return p;
}

const created = (ref: string, name = ref): ProposedEntity =>
  ({ ref, name, type: 'Generic', status: 'ACTIVE', attributes: {}, notes: '' }) as unknown as ProposedEntity;
const updated = (id: string, name: string, parts: Partial<ProposedEntity> = {}): ProposedEntity =>
  ({ id, name, type: 'Phone / SIM', status: 'ACTIVE', attributes: {}, notes: '', ...parts }) as unknown as ProposedEntity;
const removal = (id: string) => ({ id }) as { id: string; evidence: string };
const rel = (from: string, type: string, to: string) => ({ from, to, type, note: '' }) as never;
const ev = (entityRef: string, parts: Record<string, string> = {}) =>
  ({ entityRef, type: 'REVIEW', dueAt: '', precision: 'unknown', policy: 'REVIEW', note: '', ...parts }) as never;

const SNAP = snapshot(
  [
    entity('old', 'Old SIM', 'SIM', { fields: [['monthly_cost', 10], ['notes', '旧卡']] }),
    entity('new', 'New SIM', 'SIM'),
    entity('acct', 'Gmail 账号', 'Account'),
    entity('locked', 'Bank Card', 'Payment Card', { fields: [['pin', '1234', 'SECRET'], ['notes', 'x', 'SECRET']] }),
    entity('linked', 'Linked Box', 'Server'),
    entity('hidden', 'Hidden', 'Generic', { privacy: 'SECRET' }),
  ],
  [
    relation('r1', 'acct', 'RECOVERS_WITH', 'old'),
    relation('r2', 'linked', 'USES', 'hidden'),
    relation('r3', 'acct', 'USES', 'new', 'SECRET'),
  ],
  [event('v1', 'old', 'REVIEW', { policy: 'REVIEW' }), event('v2', 'hidden', 'EXPIRY')],
);

function check(text: string, parts: Partial<Proposal>, snap = SNAP) {
  const result = checkProposal(withEvidence(proposal(parts), text), snap, text);
  return result.ok ? null : result.message;
}

describe('deletions', () => {
  test.each<[string, string, Partial<Proposal>, string | null]>([
    ['whole record', '删除 Old SIM', { entitiesToDelete: [removal('old')] }, null],
    ['retire is no delete', '停用 Old SIM', { entitiesToDelete: [removal('old')] }, '停用不等于删除；删除记忆需要原文明说'],
    ['a part word without a whole-record word', '删除 Old SIM 的月费', { entitiesToDelete: [removal('old')] }, '删除对象不明确，或原文没有同意删除它，请补充完整名称'],
    ['a whole-record word outweighs the part word', '删除 Old SIM 及其月费', { entitiesToDelete: [removal('old')] }, null],
    ['consent must be in the clause that names it', '删除它。Old SIM', { entitiesToDelete: [removal('old')] }, '删除对象不明确，或原文没有同意删除它，请补充完整名称'],
    ['unknown target', '删除 Old SIM', { entitiesToDelete: [removal('ghost')] }, '无效或重复的删除目标'],
    ['SECRET target', '删除 Hidden', { entitiesToDelete: [removal('hidden')] }, '无效或重复的删除目标'],
    ['repeated target', '删除 Old SIM', { entitiesToDelete: [removal('old'), removal('old')] }, '无效或重复的删除目标'],
    ['record with SECRET fields', '删除 Bank Card', { entitiesToDelete: [removal('locked')] }, '这项记忆含秘密字段，请手动处理，或选择停用保留'],
    ['update and delete together', '删除 Old SIM', { entitiesToDelete: [removal('old')], entitiesToUpdate: [updated('old', 'Old SIM')] }, '同一记忆不能同时修改和删除'],
    ['relation to a hidden record, none listed', '删除 Linked Box', { entitiesToDelete: [removal('linked')] }, '此删除会涉及隐藏关联，请先手动处理，或选择停用保留'],
  ])('%s', (_, text, parts, expected) => {
    expect(check(text, parts)).toBe(expected);
  });

  test('two visible records of the same lower-case name leave the target in doubt', () => {
    const twins = snapshot([entity('a', 'Old SIM', 'SIM'), entity('b', 'old sim', 'SIM')]);
    expect(check('删除 Old SIM', { entitiesToDelete: [removal('a')] }, twins)).toBe('删除对象不明确，或原文没有同意删除它，请补充完整名称');
  });

  test('a word of the name that only one record has is enough', () => {
    const text = '删除 gmail';
    expect(check(text, { entitiesToDelete: [removal('acct')] }, snapshot([entity('acct', 'Gmail 账号', 'Account')]))).toBeNull();
  });
});

describe('attribute removals', () => {
  test.each<[string, string, Partial<Proposal>, string | null]>([
    ['an existing attribute', '删除 Old SIM 的月费', { entitiesToUpdate: [updated('old', 'Old SIM', { attributesToRemove: ['monthly_cost'] })] }, null],
    ['on a new entity', '删除 Old SIM 的月费', { entitiesToCreate: [{ ...created('x'), attributesToRemove: ['a'] }] }, '只有明确提出的已有属性才能删除'],
    ['without delete intent', 'Old SIM 不要月费了', { entitiesToUpdate: [updated('old', 'Old SIM', { attributesToRemove: ['monthly_cost'] })] }, '只有明确提出的已有属性才能删除'],
    ['the clause names another record', '删除 Gmail 账号的月费', { entitiesToUpdate: [updated('old', 'Old SIM', { attributesToRemove: ['monthly_cost'] })] }, '待删除属性的对象不明确，请补充名称'],
    ['a key the record lacks', '删除 Old SIM 的地区', { entitiesToUpdate: [updated('old', 'Old SIM', { attributesToRemove: ['region'] })] }, '待删除属性不存在、重复或与修改冲突'],
    ['a key listed twice', '删除 Old SIM 的月费', { entitiesToUpdate: [updated('old', 'Old SIM', { attributesToRemove: ['monthly_cost', 'monthly_cost'] })] }, '待删除属性不存在、重复或与修改冲突'],
    ['a key also set', '删除 Old SIM 的月费', { entitiesToUpdate: [updated('old', 'Old SIM', { attributesToRemove: ['monthly_cost'], attributes: { monthly_cost: 0 } })] }, '待删除属性不存在、重复或与修改冲突'],
    ['notes removed while new notes are given', '删除 Old SIM 的备注', { entitiesToUpdate: [updated('old', 'Old SIM', { attributesToRemove: ['notes'], notes: '新备注' })] }, '待删除属性不存在、重复或与修改冲突'],
  ])('%s', (_, text, parts, expected) => {
    expect(check(text, parts)).toBe(expected);
  });
});

describe('relation and event removals', () => {
  test.each<[string, string, Partial<Proposal>, string | null]>([
    ['unlink naming both ends', '解除 Gmail 账号与 Old SIM 的找回关联', { relationsToDelete: [removal('r1')] }, null],
    ['without delete intent', 'Gmail 账号与 Old SIM 的找回关联', { relationsToDelete: [removal('r1')] }, '解除关联或移除提醒需要原文依据'],
    ['one end unnamed', '解除 Old SIM 的找回关联', { relationsToDelete: [removal('r1')] }, '解除关联的对象不明确，请补充两端名称'],
    ['repeated', '解除 Gmail 账号与 Old SIM 的关联', { relationsToDelete: [removal('r1'), removal('r1')] }, '重复删除操作'],
    ['a SECRET relation', '解除 Gmail 账号与 New SIM 的关联', { relationsToDelete: [removal('r3')] }, '待删除关联不存在或不可访问'],
    ['to a hidden record', '解除 Linked Box 的关联', { relationsToDelete: [removal('r2')] }, '待删除关联不存在或不可访问'],
    ['removed and created again', '解除 Gmail 账号与 Old SIM 的关联', { relationsToDelete: [removal('r1')], relationsToCreate: [rel('acct', 'RECOVERS_WITH', 'old')] }, '同一关联不能同时新增和删除'],
    ['cancel a reminder', '取消 Old SIM 的复查提醒', { eventsToDelete: [removal('v1')] }, null],
    ['an event of a hidden record', '取消 Hidden 的提醒', { eventsToDelete: [removal('v2')] }, '待删除事件不存在或不可访问'],
    ['an event of an unnamed record', '取消 Gmail 账号的复查提醒', { eventsToDelete: [removal('v1')] }, '待删除提醒的对象不明确，请补充名称'],
    ['an event removed and created again', '取消 Old SIM 的复查提醒', { eventsToDelete: [removal('v1')], eventsToCreate: [ev('old')] }, '同一事件不能同时新增和删除'],
  ])('%s', (_, text, parts, expected) => {
    expect(check(text, parts)).toBe(expected);
  });
});

describe('the other steps', () => {
  const text = 'Acme 与 Old SIM';
  test.each<[string, Partial<Proposal>, string | null]>([
    ['a ref that is a record id', { entitiesToCreate: [created('old', 'Acme')] }, '提案含重复实体引用'],
    ['a repeated ref', { entitiesToCreate: [created('a', 'Acme'), created('a', 'Acme 2')] }, '提案含重复实体引用'],
    ['an update of a hidden record', { entitiesToUpdate: [updated('hidden', 'Hidden')] }, '提案含无效或重复更新'],
    ['an update twice', { entitiesToUpdate: [updated('old', 'Old SIM'), updated('old', 'Old SIM')] }, '提案含无效或重复更新'],
    ['a SECRET field overwritten', { entitiesToUpdate: [updated('locked', 'Bank Card', { type: 'Payment Card', attributes: { pin: '0000' } })] }, 'AI 不可覆盖秘密字段'],
    ['notes over SECRET notes', { entitiesToUpdate: [updated('locked', 'Bank Card', { type: 'Payment Card', notes: '新' })] }, 'AI 不可覆盖秘密字段'],
    ['a relation to nothing', { relationsToCreate: [rel('old', 'USES', 'ghost')] }, '关系必须连接两个已知实体'],
    ['a relation to itself', { relationsToCreate: [rel('old', 'USES', 'old')] }, '关系必须连接两个已知实体'],
    ['a relation to a hidden record', { relationsToCreate: [rel('old', 'USES', 'hidden')] }, '关系必须连接两个已知实体'],
    ['a repeated relation', { entitiesToCreate: [created('a', 'Acme')], relationsToCreate: [rel('a', 'USES', 'old'), rel('a', 'USES', 'old')] }, '提案含重复关系'],
    ['the same ends with another type', { entitiesToCreate: [created('a', 'Acme')], relationsToCreate: [rel('a', 'USES', 'old'), rel('a', 'OWNS', 'old')] }, null],
    ['an event of nothing', { eventsToCreate: [ev('ghost')] }, '事件引用了不存在或待删除的实体'],
    ['a day where the text gives a month', { eventsToCreate: [ev('old', { dueAt: '2027-08', precision: 'day' })] }, '日期必须保留原文精度，不能猜测具体日期'],
    ['evidence not in the text', { entitiesToCreate: [{ ...created('a', 'Acme'), evidence: 'acme' }] }, '提案缺少原文依据，请重试'],
  ])('%s', (_, parts, expected) => {
    expect(check(text, parts)).toBe(expected);
  });

  test('a relation or event touching a deleted record is refused', () => {
    const text2 = '删除 Old SIM';
    expect(check(text2, { entitiesToDelete: [removal('old')], relationsToCreate: [rel('new', 'USES', 'old')] })).toBe('关系必须连接两个已知实体');
    expect(check(text2, { entitiesToDelete: [removal('old')], eventsToCreate: [ev('old')] })).toBe('事件引用了不存在或待删除的实体');
  });

  test('evidence of 10,000 code points passes even when it is longer in UTF-16', () => {
    const long = '😀'.repeat(10000);
    expect(check(long, { entitiesToCreate: [created('a', 'Acme')] })).toBeNull();
    expect(check(long + 'x', { entitiesToCreate: [created('a', 'Acme')] })).not.toBeNull();
  });
});
