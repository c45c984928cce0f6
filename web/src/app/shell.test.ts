import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { graphStore } from '../graph/graph-store';
import { settingsStore } from '../settings/settings-store';
import { memoryStore } from '../views/memory-store';
import { ACCESS_KEY, CommandError } from './api';
import type { Shell } from './shell';
import { harness, type Handler } from './test-shell';
import { entity, record, snapshot } from './test-fixtures';
import type { Snapshot } from './types';
import { submitVaultForm, vaultFormStore } from './vault-form';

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
    shell.set({ app: 'create' });
    vaultFormStore(shell).set({ password, passwordRepeat: repeat });
    await submitVaultForm(shell);
    expect(calls).toEqual([]);
    expect(shell.get()).toMatchObject({ app: 'create', error: message, busy: false });
    expect(vaultFormStore(shell).get()).toEqual({ password, passwordRepeat: repeat });
  });

  it('a wrong password keeps the state and the typed password', async () => {
    const { shell, names } = harness({
      unlock_vault: () => {
        throw new CommandError('主密码错误');
      },
      vault_status: () => ({ exists: true, unlocked: false }),
    }, { token: 't' });
    shell.set({ app: 'unlock' });
    vaultFormStore(shell).set({ password: 'wrong-password' });
    await submitVaultForm(shell);
    expect(shell.get()).toMatchObject({ app: 'unlock', error: '主密码错误', busy: false });
    expect(vaultFormStore(shell).get().password).toBe('wrong-password');
    expect(names()).toEqual(['unlock_vault', 'vault_status']);
  });

  it('reaches the ready state when the vault opened although the command reported a sync error', async () => {
    const snap = snapshot({ revision: 2 });
    const { shell } = harness(unlockedServer(() => snap, {
      initialize_vault: () => {
        throw new CommandError('服务器密钥缺失');
      },
    }), { token: 't' });
    shell.set({ app: 'create' });
    vaultFormStore(shell).set({ password: 'long enough pw', passwordRepeat: 'long enough pw' });
    await submitVaultForm(shell);
    expect(shell.get()).toMatchObject({ app: 'ready', error: '服务器密钥缺失' });
    expect(vaultFormStore(shell).get()).toEqual({ password: '', passwordRepeat: '' });
    expect(shell.get().snapshot.revision).toBe(2);
  });

  it('unlocks, empties the password fields and loads everything', async () => {
    const snap = snapshot({ revision: 9 });
    const { shell, names } = harness(unlockedServer(() => snap, { unlock_vault: () => null }), { token: 't' });
    shell.set({ app: 'unlock' });
    vaultFormStore(shell).set({ password: 'correct horse battery' });
    await submitVaultForm(shell);
    expect(names()).toEqual(['unlock_vault', 'load_snapshot', 'voice_status', 'load_snapshot', 'sync_status']);
    expect(shell.get()).toMatchObject({ app: 'ready', busy: false });
    expect(vaultFormStore(shell).get().password).toBe('');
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
    const memory = memoryStore(shell);
    memory.set({ groupFilter: '资金', question: 'q', interpretation: { search: '', region: 'JP' } });
    settingsStore(shell).set({ modelCheck: '模型可用', importPreview: { text: '{}', summary: 's' } });
    graphStore(shell).set({ graphFilter: '付款' });
    shell.set({
      app: 'ready',
      page: 'Memory',
      snapshot: snapshot({ revision: 5, entities: [entity('e')] }),
      draft: 'typed',
      draftType: 'clipboard',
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
      draft: '',
      draftType: 'text',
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
    // The pages' own fields: the filters stay, the rest is forgotten.
    expect(memory.get()).toEqual({ groupFilter: '资金', question: '', interpretation: null });
    expect(settingsStore(shell).get()).toEqual({ modelCheck: '', importPreview: null });
    expect(graphStore(shell).get()).toEqual({ graphFilter: '付款' });
  });
});

describe('the busy guard of user actions', () => {
  it('does not start a second action while one runs, and clears busy and the error line around one', async () => {
    const { shell } = harness({});
    shell.set({ app: 'ready', error: 'old message' });
    let finish: () => void = () => {};
    const action = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const first = shell.run(action);
    expect(shell.get()).toMatchObject({ busy: true, error: '' });
    await shell.run(action);
    expect(action).toHaveBeenCalledTimes(1);
    finish();
    await first;
    expect(shell.get().busy).toBe(false);
  });

  it.each([
    ['the error line', undefined, '服务器拒绝'],
    ['the given place', 'panel', ''],
  ])('puts a failure in %s', async (_name, where, errorLine) => {
    const { shell } = harness({});
    let panel = '';
    await shell.run(
      () => Promise.reject(new CommandError('服务器拒绝')),
      where === 'panel' ? { fail: (message) => void (panel = message) } : {},
    );
    expect(shell.get()).toMatchObject({ busy: false, error: errorLine });
    expect(panel).toBe(where === 'panel' ? '服务器拒绝' : '');
  });

  it('drops a failure that arrives after a reset', async () => {
    const { shell } = harness({});
    shell.set({ app: 'ready' });
    let fail: (error: Error) => void = () => {};
    const running = shell.run(() => new Promise<void>((_resolve, reject) => (fail = reject)));
    shell.reset();
    shell.set({ busy: true });
    fail(new CommandError('Vault 已锁定'));
    await running;
    // The later action's busy flag is not cleared by the dropped one.
    expect(shell.get()).toMatchObject({ error: '', busy: true });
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
