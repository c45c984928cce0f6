// The card shown while the vault is not ready: opening, access, create,
// unlock, and the restore from an encrypted backup.

import { useRef, useState } from 'react';
import { Mark } from './icons';
import { ErrorLine } from './Notices';
import { usePasswordPrompt } from './PasswordPrompt';
import { usePageStore, useShell } from './use-shell';
import { submitVaultForm, vaultFormStore } from './vault-form';

export const RESTORE_QUESTION = '恢复将替换当前记忆库。输入备份主密码以继续。';

const HEADINGS = new Map([
  ['loading', '正在打开…'],
  ['access', '登录'],
  ['create', '创建记忆库'],
  ['unlock', '解锁记忆库'],
]);

function AccessForm() {
  const [, shell] = useShell();
  const [token, setToken] = useState('');
  return (
    <form
      className="vault-form"
      onSubmit={(event) => {
        event.preventDefault();
        const typed = token;
        setToken('');
        void shell.submitAccess(typed);
      }}
    >
      <label>
        <span>访问口令</span>
        <input type="password" required autoComplete="off" value={token} onChange={(e) => setToken(e.target.value)} />
      </label>
      <button type="submit" className="primary">
        进入
      </button>
    </form>
  );
}

function PasswordForm({ creating }: { creating: boolean }) {
  const [state, shell] = useShell();
  const [typed, form] = usePageStore(vaultFormStore);
  return (
    <form
      className="vault-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submitVaultForm(shell);
      }}
    >
      <label>
        <span>主密码</span>
        <input
          type="password"
          required
          minLength={creating ? 12 : undefined}
          autoComplete={creating ? 'new-password' : 'current-password'}
          value={typed.password}
          onChange={(e) => form.set({ password: e.target.value })}
        />
      </label>
      {creating && (
        <label>
          <span>再输入一次</span>
          <input
            type="password"
            required
            autoComplete="new-password"
            value={typed.passwordRepeat}
            onChange={(e) => form.set({ passwordRepeat: e.target.value })}
          />
        </label>
      )}
      <button type="submit" className="primary" disabled={state.busy}>
        {state.busy ? '正在打开…' : creating ? '创建' : '解锁'}
      </button>
    </form>
  );
}

/** The file button that restores an encrypted backup (also used in Settings). */
export function RestoreButton({ label }: { label: string }) {
  const [, shell] = useShell();
  const input = useRef<HTMLInputElement>(null);
  const [prompt, ask] = usePasswordPrompt();
  return (
    <>
      <button type="button" onClick={() => input.current?.click()}>
        {label}
      </button>
      <input
        ref={input}
        type="file"
        accept=".json"
        hidden
        onChange={(event) => {
          const target = event.currentTarget;
          const file = target.files?.[0];
          if (!file) return;
          void shell.restoreBackup(file, () => ask(RESTORE_QUESTION)).finally(() => {
            target.value = '';
          });
        }}
      />
      {prompt}
    </>
  );
}

export function VaultScreen() {
  const [state] = useShell();
  const app = state.app;
  return (
    <main className="vault-screen">
      <section className="vault-card" aria-labelledby="vault-heading">
        <Mark size={56} />
        <p className="brand-line">
          栈羽 <small>Corvanta</small>
        </p>
        <h1 id="vault-heading">{HEADINGS.get(app) ?? ''}</h1>
        {app === 'access' && <AccessForm />}
        {(app === 'create' || app === 'unlock') && <PasswordForm creating={app === 'create'} />}
        <ErrorLine />
        {(app === 'create' || app === 'unlock') && (
          <div className="vault-restore">
            <RestoreButton label="导入加密备份" />
          </div>
        )}
      </section>
    </main>
  );
}
