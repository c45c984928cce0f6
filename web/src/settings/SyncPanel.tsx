// The sync panel: WebDAV or a sync server (device-code login), sync now,
// conflicts, disconnect and the adoption of a remote vault.

import { useEffect, useRef, useState } from 'react';
import { messageOf } from '../app/api';
import { usePasswordPrompt } from '../app/PasswordPrompt';
import { REMOTE_DIFFERENT } from '../app/shell';
import { useShell } from '../app/use-shell';
import type { DeviceCodePoll, DeviceCodeStart, SyncStatus } from '../app/types';
import { formatDateTime } from '../labels/dates';
import {
  ADOPT_QUESTION,
  AUTHORISATION_EXPIRED,
  AUTHORISATION_MS,
  conflictQuestion,
  POLL_MS,
  pollTurn,
  REMOTE_DIFFERENT_PANEL,
  safeLink,
  SERVER_EXAMPLE_URL,
  STATUS_MISSING,
  syncFormFrom,
  WEBDAV_EXAMPLE_URL,
} from './settings-model';

export function SyncPanel() {
  const [state, shell] = useShell();
  const status = state.syncStatus;
  const [form, setForm] = useState(() => syncFormFrom(shell.get().syncStatus));
  const [pending, setPending] = useState<DeviceCodeStart | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [remoteDifferent, setRemoteDifferent] = useState(false);
  const [prompt, ask] = usePasswordPrompt();

  const busyRef = useRef(false);
  const pendingRef = useRef<DeviceCodeStart | null>(null);
  const deadline = useRef(0);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  // The poll timer reads the check box as it is at each turn.
  const automaticRef = useRef(form.automatic);
  useEffect(() => {
    automaticRef.current = form.automatic;
  }, [form.automatic]);

  const stopTimer = () => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  };
  const setAuthorisation = (answer: DeviceCodeStart | null) => {
    pendingRef.current = answer;
    setPending(answer);
  };

  // Leaving the page stops the poll and forgets the pending authorisation.
  useEffect(() => stopTimer, []);

  const generation = () => shell.get().generation;
  const keepStatus = (next: SyncStatus, since: number) => {
    if (shell.current(since)) shell.set({ syncStatus: next });
  };

  async function panelAction(steps: (since: number) => Promise<void>) {
    const since = generation();
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await steps(since);
    } catch (failure) {
      const message = messageOf(failure);
      const different = message === REMOTE_DIFFERENT;
      setRemoteDifferent(different);
      setError(different ? REMOTE_DIFFERENT_PANEL : message);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  async function syncSteps(since: number, side?: 'local' | 'remote') {
    const next = await shell.call<SyncStatus>('sync_run', side ? { strategy: side } : {});
    keepStatus(next, since);
    await shell.reload();
  }

  function syncNow(side?: 'local' | 'remote') {
    if (side && !window.confirm(conflictQuestion(side))) return;
    void panelAction((since) => syncSteps(since, side));
  }

  async function pollOnce() {
    const answer = pendingRef.current;
    if (!answer) return;
    await panelAction(async (since) => {
      const result = await shell.call<DeviceCodePoll>('sync_server_poll', {
        url: answer.url,
        deviceCode: answer.deviceCode,
        automatic: automaticRef.current,
      });
      if (result.pending) return;
      if (!result.status) throw new Error(STATUS_MISSING);
      stopTimer();
      setAuthorisation(null);
      keepStatus(result.status, since);
      await syncSteps(since);
    });
  }

  function startServerLogin() {
    stopTimer();
    void panelAction(async () => {
      const answer = await shell.call<DeviceCodeStart>('sync_server_start', { url: form.serverUrl });
      setAuthorisation(answer);
      deadline.current = Date.now() + AUTHORISATION_MS;
      timer.current = setInterval(() => {
        const turn = pollTurn(Date.now(), deadline.current, busyRef.current, pendingRef.current !== null);
        if (turn === 'expire') {
          stopTimer();
          setAuthorisation(null);
          setError(AUTHORISATION_EXPIRED);
        } else if (turn === 'poll') {
          void pollOnce();
        }
      }, POLL_MS);
    });
  }

  function saveWebdav() {
    void panelAction(async (since) => {
      const next = await shell.call<SyncStatus>('sync_configure', {
        config: {
          kind: 'webdav',
          url: form.webdavUrl,
          username: form.username,
          password: form.password,
          automatic: form.automatic,
        },
      });
      keepStatus(next, since);
      setForm((current) => ({ ...current, password: '' }));
      await syncSteps(since);
    });
  }

  function disconnect() {
    void panelAction(async (since) => {
      await shell.call('sync_disconnect');
      keepStatus(await shell.call<SyncStatus>('sync_status'), since);
      await shell.reload();
    });
  }

  async function adopt() {
    const password = await ask(ADOPT_QUESTION);
    if (password === null || password === '') return;
    await panelAction(async (since) => {
      keepStatus(await shell.call<SyncStatus>('sync_adopt', { password }), since);
      setRemoteDifferent(false);
      await shell.reload();
    });
  }

  const verification = pending ? safeLink(pending.verificationUrl) : null;

  return (
    <section className="panel settings-panel" aria-labelledby="sync-heading">
      <h2 id="sync-heading">同步</h2>
      <div className="kind-buttons">
        <button
          type="button"
          className={form.kind === 'server' ? 'primary' : ''}
          aria-pressed={form.kind === 'server'}
          onClick={() => setForm({ ...form, kind: 'server' })}
        >
          自建服务器
        </button>
        <button
          type="button"
          className={form.kind === 'webdav' ? 'primary' : ''}
          aria-pressed={form.kind === 'webdav'}
          onClick={() => setForm({ ...form, kind: 'webdav' })}
        >
          网盘 / WebDAV
        </button>
      </div>
      <form
        className="settings-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (form.kind === 'server') startServerLogin();
          else saveWebdav();
        }}
      >
        {form.kind === 'server' ? (
          <label>
            <span>服务器地址</span>
            <input
              required
              placeholder={`${SERVER_EXAMPLE_URL} 或 IP:端口`}
              value={form.serverUrl}
              onChange={(e) => setForm({ ...form, serverUrl: e.target.value })}
            />
          </label>
        ) : (
          <>
            <label>
              <span>WebDAV 文件地址</span>
              <input
                type="url"
                required
                placeholder={WEBDAV_EXAMPLE_URL}
                value={form.webdavUrl}
                onChange={(e) => setForm({ ...form, webdavUrl: e.target.value })}
              />
            </label>
            <label>
              <span>用户名</span>
              <input
                required
                autoComplete="username"
                value={form.username}
                onChange={(e) => setForm({ ...form, username: e.target.value })}
              />
            </label>
            <label>
              <span>应用密码</span>
              <input
                type="password"
                autoComplete="new-password"
                required={!status.configured}
                placeholder={status.configured ? '已保存' : undefined}
                value={form.password}
                onChange={(e) => setForm({ ...form, password: e.target.value })}
              />
            </label>
          </>
        )}
        <label className="check">
          <input type="checkbox" checked={form.automatic} onChange={(e) => setForm({ ...form, automatic: e.target.checked })} />
          <span>自动同步</span>
        </label>
        <div className="form-actions">
          <button type="submit" className="primary" disabled={busy}>
            {busy ? '连接中…' : '保存并同步'}
          </button>
          {status.configured && (
            <>
              <button type="button" disabled={busy} onClick={() => syncNow()}>
                立即同步
              </button>
              <button type="button" disabled={busy} onClick={disconnect}>
                断开
              </button>
            </>
          )}
        </div>
      </form>
      {pending && (
        <p className="device-code">
          <code>{pending.userCode}</code>
          {verification && (
            <a href={verification} target="_blank" rel="noopener noreferrer">
              打开服务器授权
            </a>
          )}
        </p>
      )}
      {status.lastSync && <p className="last-sync">{`上次同步 ${formatDateTime(status.lastSync)}`}</p>}
      {status.conflicts.length > 0 && (
        <div className="conflicts" role="alert">
          <h3>同步冲突</h3>
          <ul>
            {status.conflicts.map((conflict, index) => (
              <li key={`${index}-${conflict}`}>{conflict}</li>
            ))}
          </ul>
          <button type="button" disabled={busy} onClick={() => syncNow('local')}>
            冲突保留本机
          </button>
          <button type="button" disabled={busy} onClick={() => syncNow('remote')}>
            冲突使用远端
          </button>
        </div>
      )}
      {error !== '' && (
        <p className="panel-error" role="alert">
          {error}
        </p>
      )}
      {remoteDifferent && (
        <button type="button" disabled={busy} onClick={() => void adopt()}>
          导入远端记忆库
        </button>
      )}
      {prompt}
    </section>
  );
}
