import { describe, expect, test } from 'vitest';
import { capture, record } from '../app/test-fixtures';
import { entity, proposal, snapshot } from '../pipeline/test-records';
import type { Proposal, Snapshot } from '../pipeline/types';
import { confirmReview, DISMISSED, dismissCapture, SAVED_FOR_LATER, saveForLater } from './actions';
import { testShell } from '../app/test-shell';

const TEXT = 'Acme 备用号码，删除 Old SIM';
const cap = capture('c1', '2026-03-01T00:00:00Z', { rawText: TEXT });
const old = entity('old', 'Old SIM', 'SIM', { updatedAt: 'v1' });
const acme = entity('acme', 'Acme', 'Generic');

function content(parts: Partial<Proposal> = {}): Proposal {
  return proposal({
    entitiesToCreate: [{ ref: 'a', name: 'Acme', type: 'Generic', status: 'ACTIVE', attributes: {}, notes: '', evidence: TEXT }],
    ...parts,
  });
}

const pending = record('p1', 'c1', { content: content(), baseRevision: 7 });

const start = (): Snapshot => snapshot([old], [], [], 7);

function action(proposalValue: Proposal, marks = 0) {
  const messages: string[] = [];
  return { messages, value: { record: pending, capture: cap, proposal: proposalValue, marks, setMessage: (m: string) => messages.push(m) } };
}

describe('confirm', () => {
  test('opens the first visible record the proposal touched', async () => {
    const after: Snapshot = {
      ...snapshot([old, acme, entity('h', 'H', 'Generic', { privacy: 'SECRET' })], [], [], 8),
      proposals: [{ ...pending, status: 'CONFIRMED', entityIds: ['h', 'acme', 'old'] }],
    };
    const { shell, calls } = testShell(start(), { confirm_proposal: () => after });
    shell.set({ reviewId: 'p1', toast: '旧提示' });
    const { messages, value } = action(content());
    await confirmReview(shell, value);
    expect(calls).toEqual([{ command: 'confirm_proposal', args: { proposalId: 'p1', content: content() } }]);
    expect(shell.get()).toMatchObject({ snapshot: after, reviewId: '', toast: '', page: 'Memory', detailId: 'acme', busy: false });
    expect(messages).toEqual(['']);
  });

  test('a proposal that only removed records opens the Memory list', async () => {
    const after: Snapshot = { ...snapshot([], [], [], 8), proposals: [{ ...pending, status: 'CONFIRMED', entityIds: ['old'] }] };
    const { shell } = testShell(start(), { confirm_proposal: () => after });
    await confirmReview(shell, action(proposal({ entitiesToDelete: [{ id: 'old', expectedUpdatedAt: 'v1', evidence: TEXT }] })).value);
    expect(shell.get()).toMatchObject({ page: 'Memory', detailId: '' });
  });

  test('a proposal that fails the local check is not sent', async () => {
    const { shell, names } = testShell(start());
    const bad = content({
      eventsToCreate: [{ entityRef: 'a', type: 'EXPIRY', dueAt: '2027-08', precision: 'day', policy: 'MANUAL', note: '', evidence: TEXT }],
    });
    const { messages, value } = action(bad);
    await confirmReview(shell, value);
    expect(names()).toEqual([]);
    expect(messages).toEqual(['', '日期必须保留原文精度，不能猜测具体日期']);
  });

  test('a refusal reloads the snapshot and shows the message in the panel', async () => {
    const reloaded = snapshot([old], [], [], 9);
    const { shell, names } = testShell(start(), {
      confirm_proposal: () => {
        throw new Error('记忆已变化，请重新解析');
      },
      load_snapshot: () => reloaded,
    });
    shell.set({ reviewId: 'p1' });
    const { messages, value } = action(content());
    await confirmReview(shell, value);
    expect(names()).toEqual(['confirm_proposal', 'load_snapshot']);
    expect(shell.get()).toMatchObject({ snapshot: reloaded, reviewId: 'p1', busy: false, error: '' });
    expect(messages).toEqual(['', '记忆已变化，请重新解析']);
  });

  test('nothing happens while marks remain or while busy', async () => {
    const { shell, names } = testShell(start());
    await confirmReview(shell, action(content(), 1).value);
    shell.set({ busy: true });
    await confirmReview(shell, action(content()).value);
    expect(names()).toEqual([]);
  });

  test('an answer after a lock is dropped', async () => {
    let finish: (s: Snapshot) => void = () => {};
    const { shell } = testShell(start(), { confirm_proposal: () => new Promise<Snapshot>((resolve) => (finish = resolve)) });
    const running = confirmReview(shell, action(content()).value);
    shell.set({ generation: shell.get().generation + 1, busy: false, page: 'Home' });
    finish(snapshot([acme], [], [], 8));
    await running;
    expect(shell.get()).toMatchObject({ page: 'Home', busy: false });
    expect(shell.get().snapshot.revision).toBe(7);
  });
});

test('later sends the working copy as it is and returns to the list', async () => {
  const after = snapshot([old], [], [], 8);
  const { shell, calls } = testShell(start(), { revise_proposal: () => after });
  shell.set({ reviewId: 'p1' });
  await saveForLater(shell, action(content()).value);
  expect(calls).toEqual([{ command: 'revise_proposal', args: { proposalId: 'p1', content: content() } }]);
  expect(shell.get()).toMatchObject({ snapshot: after, reviewId: '', toast: SAVED_FOR_LATER, busy: false });
});

test('later shows a refusal in the panel', async () => {
  const { shell } = testShell(start(), {
    revise_proposal: () => {
      throw new Error('修改目标已变化，请重新解析');
    },
  });
  const { messages, value } = action(content());
  await saveForLater(shell, value);
  expect(messages).toEqual(['', '修改目标已变化，请重新解析']);
});

describe('dismiss', () => {
  test('takes the snapshot and shows the toast', async () => {
    const after = snapshot([old], [], [], 8);
    const { shell, calls } = testShell(start(), { dismiss_capture: () => after });
    shell.set({ reviewId: 'p1' });
    await dismissCapture(shell, cap);
    expect(calls).toEqual([{ command: 'dismiss_capture', args: { captureId: 'c1' } }]);
    expect(shell.get()).toMatchObject({ snapshot: after, reviewId: '', toast: DISMISSED, busy: false });
  });

  test('a refusal goes to the error line', async () => {
    const { shell } = testShell(start());
    await dismissCapture(shell, cap);
    expect(shell.get().error).toBe('当前入口不支持此操作');
  });
});
