import { describe, expect, it, vi } from 'vitest';
import { capture, record, snapshot } from '../app/test-fixtures';
import { harness } from '../app/test-shell';
import { openQuickCapture, organiseCapture, storeCapture } from './capture-actions';

describe('quick capture', () => {
  it('asks to unlock first outside the ready state', () => {
    const { shell } = harness({});
    shell.set({ app: 'unlock' });
    openQuickCapture(shell, 'text');
    expect(shell.get()).toMatchObject({ quickOpen: false, error: '先解锁记忆库，再使用快捷键记录。' });
  });

  it('waits while another record is processed', () => {
    const { shell } = harness({});
    shell.set({ app: 'ready', busy: true });
    openQuickCapture(shell, 'text');
    expect(shell.get()).toMatchObject({ quickOpen: false, toast: '正在处理当前记录，请稍等。' });
    shell.clearToast();
  });
});

describe('storing and organising a capture', () => {
  it('stores the draft untrimmed and shows the Inbox with a toast', async () => {
    vi.useFakeTimers();
    try {
      const stored = snapshot({ revision: 2, captures: [capture('old', '2026-01-01T00:00:00Z'), capture('new', '2026-01-02T00:00:00Z')] });
      const { shell, calls } = harness({ begin_text_capture: () => stored });
      shell.set({ app: 'ready', draft: '  Saily 号码  ', draftType: 'clipboard', snapshot: snapshot({ captures: [capture('old', '2026-01-01T00:00:00Z')] }) });
      await storeCapture(shell, false);
      expect(calls[0]).toEqual({ command: 'begin_text_capture', args: { text: '  Saily 号码  ', inputType: 'clipboard' } });
      expect(shell.get()).toMatchObject({ page: 'Inbox', draft: '', draftType: 'text', toast: '已存入待确认', busy: false });
    } finally {
      vi.useRealTimers();
    }
  });

  it('a blank draft is not stored', async () => {
    const { shell, calls } = harness({});
    shell.set({ app: 'ready', draft: ' \n\t ' });
    await storeCapture(shell, true);
    expect(calls).toEqual([]);
  });

  it('fails with its own message when no new capture came back', async () => {
    const { shell } = harness({ begin_text_capture: () => snapshot() });
    shell.set({ app: 'ready', draft: 'text' });
    await storeCapture(shell, false);
    expect(shell.get().error).toBe('原文保存失败');
  });

  it('organises the new capture and puts the staged record under review', async () => {
    const created = capture('c1', '2026-01-02T00:00:00Z', { rawText: '记一下' });
    const staged = snapshot({ revision: 3, captures: [created], proposals: [record('old', 'c1', { status: 'DISMISSED' }), record('p1', 'c1')] });
    const { shell, calls, pipeline } = harness({
      begin_text_capture: () => snapshot({ revision: 2, captures: [created] }),
      load_snapshot: () => snapshot({ revision: 2, captures: [created] }),
      stage_proposal: () => staged,
    });
    shell.set({ app: 'ready', draft: '记一下', savedAi: { kind: 'ollama', baseUrl: 'http://localhost:11434', model: 'qwen', apiKey: '', responseFormat: 'json_object' } });
    await storeCapture(shell, true);
    expect(pipeline.parseCapture).toHaveBeenCalledWith(
      expect.objectContaining({ model: 'qwen' }),
      expect.any(Function),
      '记一下',
      { snapshot: expect.objectContaining({ revision: 2 }), now: '2026-03-01T08:00:00.000Z' },
    );
    expect(calls.at(-1)).toEqual({ command: 'stage_proposal', args: { captureId: 'c1', content: { proposal: true }, provider: 'qwen' } });
    expect(shell.get()).toMatchObject({ page: 'Inbox', reviewId: 'p1', busy: false, organisingId: '' });
  });

  it('a model failure keeps the capture and says so', async () => {
    const created = capture('c1', '2026-01-02T00:00:00Z');
    const { shell, pipeline, names } = harness({ load_snapshot: () => snapshot({ captures: [created] }) });
    vi.mocked(pipeline.parseCapture).mockRejectedValueOnce(new Error('模型请求超时'));
    shell.set({ app: 'ready', page: 'Home' });
    await organiseCapture(shell, created);
    expect(shell.get()).toMatchObject({ error: '模型请求超时 原文已保留在待确认区。', page: 'Inbox', busy: false });
    expect(names()).not.toContain('stage_proposal');
  });
});
