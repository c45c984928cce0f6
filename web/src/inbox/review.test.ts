import { describe, expect, test } from 'vitest';
import { entity, event, proposal, relation, snapshot } from '../pipeline/test-records';
import type { Proposal, ProposalRecord } from '../pipeline/types';
import { proposalDiff } from './diff';
import {
  BAD_NUMBER,
  cancelItem,
  chooseBoolean,
  editEvent,
  keepAttribute,
  openReview,
  outOfDate,
  recordChoices,
  removeAttribute,
  removeEntity,
  typeAttribute,
  workingCopy,
  type ReviewState,
} from './review';
import { inputText, readNumber, splitList } from './values';

const E = '原文';

test.each([
  ['12', 12],
  [' -1.5e2 ', -150],
  ['+3', 3],
  ['.5', 0.5],
  ['0x1F', 31],
  ['0o17', 15],
  ['0b101', 5],
  ['', null],
  ['   ', null],
  ['abc', null],
  ['12abc', null],
  ['Infinity', null],
  ['-0x10', null],
  ['1,000', null],
])('number %j reads %j', (text, value) => {
  expect(readNumber(text)).toBe(value);
});

test('lists split at both commas', () => {
  expect(splitList(' 备用 ，收藏,, x ,')).toEqual(['备用', '收藏', 'x']);
  expect(inputText(['a', 'b'])).toBe('a, b');
});

function state(parts: Partial<Proposal>): ReviewState {
  return { proposal: proposal(parts), marks: new Set(), message: '' };
}

const createForm = { list: 'entitiesToCreate' as const, index: 0 };
const simState = () =>
  state({
    entitiesToCreate: [
      { ref: 'sim', name: 'Acme', type: 'Phone / SIM', status: 'ACTIVE', attributes: { monthly_cost: 10, roles: ['a'], keep: true, plan: 'x' }, notes: '', evidence: E },
    ],
    relationsToCreate: [
      { from: 'sim', to: 'acct', type: 'USES', note: '', evidence: E },
      { from: 'acct', to: 'mail', type: 'OWNS', note: '', evidence: E },
    ],
    eventsToCreate: [{ entityRef: 'sim', type: 'EXPIRY', dueAt: '2027-08', precision: 'month', policy: 'MANUAL', note: '', evidence: E }],
  });

describe('attribute editing', () => {
  test('a bad number marks the attribute and keeps the stored value; a good one clears it', () => {
    const bad = typeAttribute(simState(), createForm, 'monthly_cost', 'abc');
    expect(bad.message).toBe(BAD_NUMBER);
    expect([...bad.marks]).toEqual(['sim:monthly_cost']);
    expect(bad.proposal.entitiesToCreate[0]?.attributes.monthly_cost).toBe(10);
    const good = typeAttribute(bad, createForm, 'monthly_cost', ' 12 ');
    expect(good.message).toBe('');
    expect(good.marks.size).toBe(0);
    expect(good.proposal.entitiesToCreate[0]?.attributes.monthly_cost).toBe(12);
  });

  test('pressing × on the marked attribute clears the message', () => {
    const bad = typeAttribute(simState(), createForm, 'monthly_cost', '');
    const removed = removeAttribute(bad, createForm, 'monthly_cost');
    expect(removed.message).toBe('');
    expect('monthly_cost' in (removed.proposal.entitiesToCreate[0]?.attributes ?? {})).toBe(false);
  });

  test('lists, texts and true-or-false keep their kind', () => {
    let next = typeAttribute(simState(), createForm, 'roles', '备用，收藏');
    next = typeAttribute(next, createForm, 'plan', ' 12 ');
    next = chooseBoolean(next, createForm, 'keep', false);
    expect(next.proposal.entitiesToCreate[0]?.attributes).toEqual({ monthly_cost: 10, roles: ['备用', '收藏'], keep: false, plan: ' 12 ' });
  });

  test('an edit leaves the earlier state untouched', () => {
    const before = simState();
    typeAttribute(before, createForm, 'plan', 'changed');
    expect(before.proposal.entitiesToCreate[0]?.attributes.plan).toBe('x');
  });

  test('an attribute named __proto__ stays an own member', () => {
    const content = JSON.parse(
      '{"entitiesToCreate":[{"ref":"s","name":"S","type":"Generic","status":"ACTIVE","attributes":{"__proto__":"a"},"notes":"","evidence":"x"}],' +
        '"entitiesToUpdate":[],"relationsToCreate":[],"eventsToCreate":[],"uncertainty":[]}',
    );
    const next = typeAttribute({ proposal: workingCopy(content), marks: new Set(), message: '' }, createForm, '__proto__', 'b');
    const attributes = next.proposal.entitiesToCreate[0]?.attributes ?? {};
    expect(Object.getOwnPropertyDescriptor(attributes, '__proto__')?.value).toBe('b');
    expect(Object.getPrototypeOf(attributes)).toBe(Object.prototype);
  });
});

test('removing an entity form takes its relations, events and marks', () => {
  const marked = typeAttribute(simState(), createForm, 'monthly_cost', 'x');
  const next = removeEntity(marked, createForm);
  expect(next.proposal.entitiesToCreate).toEqual([]);
  expect(next.proposal.relationsToCreate.map((r) => r.from)).toEqual(['acct']);
  expect(next.proposal.eventsToCreate).toEqual([]);
  expect(next.marks.size).toBe(0);
  expect(next.message).toBe('');
});

test('choosing "unknown" precision empties the date', () => {
  const next = editEvent(simState(), 0, { precision: 'unknown' });
  expect(next.proposal.eventsToCreate[0]).toMatchObject({ precision: 'unknown', dueAt: '' });
});

test('"取消删除" keeps the key', () => {
  const next = keepAttribute(
    state({ entitiesToUpdate: [{ id: 'a', name: 'A', type: 'Generic', status: 'ACTIVE', attributes: {}, notes: '', evidence: E, attributesToRemove: ['x', 'y'] }] }),
    0,
    'x',
  );
  expect(next.proposal.entitiesToUpdate[0]?.attributesToRemove).toEqual(['y']);
});

describe('cancelling diff items', () => {
  const snap = snapshot(
    [entity('old', 'Old SIM', 'SIM'), entity('acct', 'Gmail', 'Account'), entity('mail', 'Mail', 'Email')],
    [relation('r1', 'acct', 'RECOVERS_WITH', 'old'), relation('r2', 'old', 'USES', 'mail'), relation('r3', 'acct', 'USES', 'mail')],
    [event('v1', 'old', 'REVIEW')],
  );

  test('cancelling a record removal takes its relation and event removals out too', () => {
    const start = state({
      entitiesToDelete: [{ id: 'old', evidence: E }],
      relationsToDelete: [{ id: 'r1', evidence: E }, { id: 'r3', evidence: E }],
      eventsToDelete: [{ id: 'v1', evidence: E }],
    });
    const items = proposalDiff(start.proposal, snap);
    expect(items.filter((item) => !item.automatic).map((item) => item.id)).toEqual(['old', 'r3']);
    expect(items.filter((item) => item.automatic).map((item) => item.id)).toEqual(['r1', 'r2', 'v1']);
    const next = cancelItem(start, items[0]!, snap);
    expect(next.proposal.entitiesToDelete).toEqual([]);
    expect(next.proposal.relationsToDelete).toEqual([{ id: 'r3', evidence: E }]);
    expect(next.proposal.eventsToDelete).toEqual([]);
    expect(proposalDiff(next.proposal, snap).map((item) => item.id)).toEqual(['r3']);
  });

  test('cancelling additions removes what gave the item', () => {
    const start = simState();
    const items = proposalDiff(start.proposal, snap);
    const byId = (id: string) => items.find((item) => item.id === id)!;
    expect(cancelItem(start, byId('acct:OWNS:mail'), snap).proposal.relationsToCreate).toHaveLength(1);
    expect(cancelItem(start, byId('sim:EXPIRY:2027-08'), snap).proposal.eventsToCreate).toEqual([]);
    const withoutSim = cancelItem(start, byId('sim'), snap).proposal;
    expect([withoutSim.entitiesToCreate, withoutSim.eventsToCreate, withoutSim.relationsToCreate.length]).toEqual([[], [], 1]);
  });
});

describe('out of date', () => {
  const snap = snapshot([entity('old', 'Old SIM', 'SIM', { updatedAt: 'v2' })], [], [], 9);
  const record = (content: Proposal, baseRevision?: number): ProposalRecord => ({
    id: 'p',
    captureId: 'c',
    status: 'PENDING',
    content,
    provider: 'm',
    createdAt: '2025-01-01T00:00:00Z',
    entityIds: [],
    ...(baseRevision === undefined ? {} : { baseRevision }),
  });
  const removal = (version: string) => proposal({ entitiesToDelete: [{ id: 'old', expectedUpdatedAt: version, evidence: E }] });
  const change = (version?: string) =>
    proposal({ entitiesToUpdate: [{ id: 'old', ...(version ? { expectedUpdatedAt: version } : {}), name: 'Old SIM', type: 'Phone / SIM', status: 'ACTIVE', attributes: {}, notes: '', evidence: E }] });

  test.each<[string, Proposal, number | undefined, boolean]>([
    ['a removal at the same revision and version', removal('v2'), 9, false],
    ['a removal after another save', removal('v2'), 8, true],
    ['a removal without a base revision', removal('v2'), undefined, true],
    ['a removal of a changed record', removal('v1'), 9, true],
    ['an update at another revision', change('v2'), 3, false],
    ['an update of a changed record', change('v1'), 9, true],
    ['an update without a version', change(), 9, true],
    ['only additions', proposal(), 1, false],
  ])('%s', (_, content, baseRevision, expected) => {
    const r = record(content, baseRevision);
    expect(outOfDate(r, openReview(r).proposal, snap)).toBe(expected);
  });

  test('an update of a record that is gone is out of date', () => {
    expect(outOfDate(record(change('v2')), change('v2'), snapshot([]))).toBe(true);
  });
});

test('record choices list visible records, then the new ones', () => {
  const snap = snapshot([entity('a', 'A'), entity('h', 'H', 'Generic', { privacy: 'SECRET' })]);
  expect(recordChoices(simState().proposal.entitiesToCreate, snap)).toEqual([
    { value: 'a', label: 'A' },
    { value: 'sim', label: 'Acme' },
  ]);
});
