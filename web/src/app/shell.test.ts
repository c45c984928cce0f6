import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACCESS_KEY, CommandError, type TokenStore } from './api';
import type { CapturePipeline } from './pipeline-port';
import { Shell, type ShellDeps } from './shell';
import { capture, entity, record, snapshot } from './test-fixtures';
import type { Snapshot } from './types';

type Handler = (args: Record<string, unknown>) => unknown;

/** A shell wired to a scripted command table that records every call. */
function harness(handlers: Record<string, Handler>, options: { token?: string; visible?: boolean } = {}) {
  const items = new Map<string, string>();
  if (options.token !== undefined) items.set(ACCESS_KEY, options.token);
  const store: TokenStore = {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const call = async <T,>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ command, args });
    const handler = handlers[command];
    if (!handler) throw new CommandError('当前入口不支持此操作');
    const result = await handler(args);
    return result as T;
  };
  const pipeline: CapturePipeline = {
    parseCapture: vi.fn(async () => ({ proposal: true })),
    reconcile: vi.fn((proposal) => proposal),
    parseQuery: vi.fn(async () => ({ search: '', region: 'JP' })),
    healthCheck: vi.fn(async () => true),
  };
  const deps: ShellDeps = {
    call: call as ShellDeps['call'],
    store,
    pipeline,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    visible: () => options.visible ?? true,
    readClipboard: async () => '',
    focus: () => {},
    now: () => new Date('2026-03-01T08:00:00.000Z'),
  };
  const shell = new Shell(deps);
  return { shell, calls, items, names: () => calls.map((c) => c.command), pipeline };
}

const SYNC_OFF = { configured: false, kind: 'webdav', url: '', username: '', automatic: false, lastSync: null, conflicts: [] };
const VOICE = { model: '', prerequisite: null, ready: false, supported: false };

function unlockedServer(snap: () => Snapshot, extra: Record<string, Handler> = {}) {
  return {
    vault_status: () => ({ exists: true, unlocked: true, idleMinutes: 15, entityCount: 0, deviceUnlockEnabled: false }),
    load_snapshot: () => snap(),
    sync_status: () => SYNC_OFF,
    voice_status: () => VOICE,
    ...extra,
  };
}

describe('start-up sequence', () => {
  it('shows the access form without a token and sends nothing', async () => {
    const { shell, calls } = harness({});
    await shell.startUp();
    expect(shell.get().app).toBe('access');
    expect(calls).toEqual([]);
  });

  it('an access form of only spaces stores an empty token and shows the form again', async () => {
    const { shell, calls, items } = harness({});
    await shell.submitAccess('   ');
    expect(items.get(ACCESS_KEY)).toBe('');
    expect(shell.get().app).toBe('access');
    expect(shell.get().error).toBe('');
    expect(calls).toEqual([]);
  });

  it('a refused token falls back to the access form with the message', async () => {
    const { shell } = harness({
      vault_status: () => {
        throw new CommandError('访问口令无效');
      },
    }, { token: 'stale' });
    await shell.startUp();
    expect(shell.get()).toMatchObject({ app: 'access', error: '访问口令无效' });
  });

  it.each([
    [{ exists: false, unlocked: false }, 'create'],
    [{ exists: true, unlocked: false }, 'unlock'],
  ])('vault_status %j leads to %s', async (status, app) => {
    const { shell, names } = harness({ vault_status: () => ({ ...status, idleMinutes: 5 }) }, { token: 't' });
    await shell.startUp();
    expect(shell.get()).toMatchObject({ app, idleMinutes: 5 });
    expect(names()).toEqual(['vault_status']);
  });

  it('an unlocked vault reloads, takes the host default model settings, then asks for voice', async () => {
    const snap = snapshot({ revision: 3 });
    const { shell, names } = harness(unlockedServer(() => snap), { token: 't' });
    await shell.startUp();
    expect(names()).toEqual(['vault_status', 'load_snapshot', 'sync_status', 'voice_status']);
    expect(shell.get().app).toBe('ready');
    expect(shell.get().savedAi).toEqual({
      kind: 'ollama',
      baseUrl: 'http://localhost:11434',
      model: 'qwen3.5:4b-q4_K_M',
      apiKey: '',
      responseFormat: 'json_object',
    });
    expect(shell.get().aiForm).toEqual(shell.get().savedAi);
    expect(shell.get().aiForm).not.toBe(shell.get().savedAi);
  });
});

describe('create and unlock', () => {
  it.each([
    ['a password of 11 characters', 'abcdefghijk', 'abcdefghijk', '主密码至少 12 个字符'],
    ['a repeat that differs', 'abcdefghijkl', 'abcdefghijkX', '两次密码不一致'],
  ])('%s fails before any command', async (_name, password, repeat, message) => {
    const { shell, calls } = harness({}, { token: 't' });
    shell.set({ app: 'create', password, passwordRepeat: repeat });
    await shell.createOrUnlock();
    expect(calls).toEqual([]);
    expect(shell.get()).toMatchObject({ app: 'create', error: message, busy: false, password, passwordRepeat: repeat });
  });

  it('a wrong password keeps the state and the typed password', async () => {
    const { shell, names } = harness({
      unlock_vault: () => {
        throw new CommandError('主密码错误');
      },
      vault_status: () => ({ exists: true, unlocked: false }),
    }, { token: 't' });
    shell.set({ app: 'unlock', password: 'wrong-password' });
    await shell.createOrUnlock();
    expect(shell.get()).toMatchObject({ app: 'unlock', error: '主密码错误', password: 'wrong-password', busy: false });
    expect(names()).toEqual(['unlock_vault', 'vault_status']);
  });

  it('reaches the ready state when the vault opened although the command reported a sync error', async () => {
    const snap = snapshot({ revision: 2 });
    const { shell } = harness(unlockedServer(() => snap, {
      initialize_vault: () => {
        throw new CommandError('服务器密钥缺失');
      },
    }), { token: 't' });
    shell.set({ app: 'create', password: 'long enough pw', passwordRepeat: 'long enough pw' });
    await shell.createOrUnlock();
    expect(shell.get()).toMatchObject({ app: 'ready', error: '服务器密钥缺失', password: '', passwordRepeat: '' });
    expect(shell.get().snapshot.revision).toBe(2);
  });

  it('unlocks, empties the password fields and loads everything', async () => {
    const snap = snapshot({ revision: 9 });
    const { shell, names } = harness(unlockedServer(() => snap, { unlock_vault: () => null }), { token: 't' });
    shell.set({ app: 'unlock', password: 'correct horse battery' });
    await shell.createOrUnlock();
    expect(names()).toEqual(['unlock_vault', 'load_snapshot', 'voice_status', 'load_snapshot', 'sync_status']);
    expect(shell.get()).toMatchObject({ app: 'ready', password: '', busy: false });
  });
});

describe('restore from a backup file', () => {
  const file = (size: number) => ({ size, text: async () => '{"format":"tovik-varnel-backup"}' }) as unknown as File;

  it('refuses a file over 128 MiB before reading it', async () => {
    const { shell, calls } = harness({}, { token: 't' });
    const ask = vi.fn();
    await shell.restoreBackup(file(134217729), ask);
    expect(shell.get().error).toBe('文件超过 128 MiB');
    expect(ask).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
  });

  it('a cancelled password dialog sends nothing', async () => {
    const { shell, calls } = harness({}, { token: 't' });
    await shell.restoreBackup(file(10), async () => null);
    expect(calls).toEqual([]);
    expect(shell.get().error).toBe('');
  });

  it('restores, reloads and shows the toast', async () => {
    vi.useFakeTimers();
    try {
      const snap = snapshot({ revision: 1, aiConfig: { kind: 'openai-compatible', baseUrl: 'https://x.test/v1', model: 'm', apiKey: 'k', responseFormat: 'json_schema' } });
      const { shell, calls } = harness(unlockedServer(() => snap, { import_backup: () => snap }), { token: 't' });
      shell.set({ app: 'unlock' });
      await shell.restoreBackup(file(10), async () => 'backup password');
      expect(calls[0]).toEqual({ command: 'import_backup', args: { payload: '{"format":"tovik-varnel-backup"}', password: 'backup password' } });
      expect(shell.get()).toMatchObject({ app: 'ready', toast: '加密备份已恢复' });
      expect(shell.get().savedAi?.kind).toBe('openai-compatible');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('a second toast one second later stays for a full five seconds', () => {
    const { shell } = harness({});
    shell.showToast('first');
    vi.advanceTimersByTime(1000);
    shell.showToast('second');
    vi.advanceTimersByTime(4999);
    expect(shell.get().toast).toBe('second');
    vi.advanceTimersByTime(1);
    expect(shell.get().toast).toBe('');
  });
});

describe('lock and reset', () => {
  it('forgets the vault but keeps the page and the group filter', async () => {
    const { shell } = harness({ lock_vault: () => null });
    shell.set({
      app: 'ready',
      page: 'Memory',
      groupFilter: '资金',
      snapshot: snapshot({ revision: 5, entities: [entity('e')] }),
      draft: 'typed',
      draftType: 'clipboard',
      question: 'q',
      detailId: 'e',
      error: 'x',
      busy: true,
      savedAi: { kind: 'ollama', baseUrl: '', model: '', apiKey: '', responseFormat: 'json_object' },
      editorOpen: true,
      quickOpen: true,
    });
    const before = shell.get().generation;
    await shell.lock();
    expect(shell.get()).toMatchObject({
      app: 'unlock',
      page: 'Memory',
      groupFilter: '资金',
      draft: '',
      draftType: 'text',
      question: '',
      detailId: '',
      error: '',
      busy: false,
      savedAi: null,
      aiForm: null,
      editorOpen: false,
      quickOpen: false,
      generation: before + 1,
    });
    expect(shell.get().snapshot).toEqual({ revision: 0, entities: [], relations: [], events: [] });
  });
});

describe('background re-check', () => {
  function ready(shell: Shell, revision: number) {
    shell.set({ app: 'ready', snapshot: snapshot({ revision }) });
  }

  it('resets to the unlock form when the server locked the vault', async () => {
    const { shell, names } = harness({ vault_status: () => ({ exists: true, unlocked: false, idleMinutes: 5 }) });
    ready(shell, 4);
    shell.set({ draft: 'half typed' });
    await shell.recheck();
    expect(shell.get()).toMatchObject({ app: 'unlock', draft: '', idleMinutes: 5 });
    expect(names()).toEqual(['vault_status']);
  });

  it.each([
    ['busy', { busy: true }, true],
    ['hidden', {}, false],
  ])('does nothing while %s', async (_name, patch, visible) => {
    const { shell, calls } = harness(unlockedServer(() => snapshot()), { visible });
    ready(shell, 1);
    shell.set(patch);
    await shell.recheck();
    expect(calls).toEqual([]);
  });

  it('takes over a snapshot that changed elsewhere', async () => {
    const { shell } = harness(unlockedServer(() => snapshot({ revision: 6 })));
    ready(shell, 5);
    await shell.recheck();
    expect(shell.get().snapshot.revision).toBe(6);
    expect(shell.get().rechecking).toBe(false);
  });

  it('keeps the snapshot when the shown revision moved during the run', async () => {
    const { shell } = harness(unlockedServer(() => snapshot({ revision: 8 }), {
      sync_status: () => {
        // A save of the page lands while the re-check waits.
        shell.set({ snapshot: snapshot({ revision: 7 }) });
        return SYNC_OFF;
      },
    }));
    ready(shell, 6);
    await shell.recheck();
    expect(shell.get().snapshot.revision).toBe(7);
  });

  it('runs an automatic sync and reports a different remote vault in its own line', async () => {
    const { shell, names } = harness(unlockedServer(() => snapshot({ revision: 1 }), {
      sync_status: () => ({ ...SYNC_OFF, configured: true, automatic: true }),
      sync_run: () => {
        throw new CommandError('REMOTE_VAULT_DIFFERENT');
      },
    }));
    ready(shell, 1);
    await shell.recheck();
    expect(names()).toEqual(['vault_status', 'sync_status', 'sync_run', 'load_snapshot']);
    expect(shell.get().backgroundSyncError).toBe('远端是另一份记忆库，请在同步设置中导入');
    expect(shell.get().error).toBe('');
  });

  it('does not sync automatically while conflicts wait', async () => {
    const { shell, names } = harness(unlockedServer(() => snapshot({ revision: 1 }), {
      sync_status: () => ({ ...SYNC_OFF, configured: true, automatic: true, conflicts: ['entity:a'] }),
    }));
    ready(shell, 1);
    await shell.recheck();
    expect(names()).not.toContain('sync_run');
  });

  it('drops every answer that arrives after a lock', async () => {
    let release: (value: unknown) => void = () => {};
    const { shell } = harness({
      vault_status: () => new Promise((resolve) => (release = resolve)),
      lock_vault: () => null,
    });
    ready(shell, 1);
    const running = shell.recheck();
    await shell.lock();
    release({ exists: true, unlocked: false, idleMinutes: 30 });
    await running;
    expect(shell.get()).toMatchObject({ app: 'unlock', idleMinutes: 0, error: '' });
  });
});

describe('undo', () => {
  it('puts the proposal back under review in the Inbox', async () => {
    vi.useFakeTimers();
    try {
      const confirmed = record('p', 'c', { status: 'CONFIRMED', undo: { appliedRevision: 3 } });
      const reverted = snapshot({ revision: 4, proposals: [{ ...confirmed, status: 'PENDING', undo: undefined }] });
      const { shell, calls } = harness({ undo_proposal: () => reverted });
      shell.set({ app: 'ready', page: 'Memory', detailId: 'e', snapshot: snapshot({ revision: 3, proposals: [confirmed] }) });
      await shell.undo();
      expect(calls).toEqual([{ command: 'undo_proposal', args: { proposalId: 'p' } }]);
      expect(shell.get()).toMatchObject({ page: 'Inbox', reviewId: 'p', detailId: '', toast: '已撤销，提案已回到待确认', busy: false });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('quick capture', () => {
  it('asks to unlock first outside the ready state', () => {
    const { shell } = harness({});
    shell.set({ app: 'unlock' });
    shell.openQuickCapture('text');
    expect(shell.get()).toMatchObject({ quickOpen: false, error: '先解锁记忆库，再使用快捷键记录。' });
  });

  it('waits while another record is processed', () => {
    const { shell } = harness({});
    shell.set({ app: 'ready', busy: true });
    shell.openQuickCapture('text');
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
      await shell.storeCapture(false);
      expect(calls[0]).toEqual({ command: 'begin_text_capture', args: { text: '  Saily 号码  ', inputType: 'clipboard' } });
      expect(shell.get()).toMatchObject({ page: 'Inbox', draft: '', draftType: 'text', toast: '已存入待确认', busy: false });
    } finally {
      vi.useRealTimers();
    }
  });

  it('a blank draft is not stored', async () => {
    const { shell, calls } = harness({});
    shell.set({ app: 'ready', draft: ' \n\t ' });
    await shell.storeCapture(true);
    expect(calls).toEqual([]);
  });

  it('fails with its own message when no new capture came back', async () => {
    const { shell } = harness({ begin_text_capture: () => snapshot() });
    shell.set({ app: 'ready', draft: 'text' });
    await shell.storeCapture(false);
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
    await shell.storeCapture(true);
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
    await shell.organiseCapture(created);
    expect(shell.get()).toMatchObject({ error: '模型请求超时 原文已保留在待确认区。', page: 'Inbox', busy: false });
    expect(names()).not.toContain('stage_proposal');
  });
});

describe('question search', () => {
  it('keeps the interpretation only for the question still typed', async () => {
    const { shell, pipeline } = harness({});
    let answer: (value: { search: string; region: string }) => void = () => {};
    vi.mocked(pipeline.parseQuery).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    shell.set({ app: 'ready', question: '  我有哪些日本的东西？ ' });
    const running = shell.questionSearch();
    expect(pipeline.parseQuery).toHaveBeenCalledWith(expect.anything(), expect.any(Function), '我有哪些日本的东西？');
    shell.set({ question: '别的' });
    answer({ search: '', region: 'JP' });
    await running;
    expect(shell.get().interpretation).toBeNull();
    expect(shell.get().busy).toBe(false);
  });
});
