// The Settings page in this host: vault lock, idle lock, sync, hosted
// account, model, shortcuts, and backups.

import { messageOf } from '../app/api';
import { ChoiceSelect } from '../app/ChoiceSelect';
import { useShell } from '../app/use-shell';
import { BackupPanel } from './BackupPanel';
import { ModelPanel } from './ModelPanel';
import { CLOUD_SIGN_IN_URL, IDLE_CHOICES, SHORTCUTS } from './settings-model';
import { SyncPanel } from './SyncPanel';

const IDLE_CHOICE_LIST = IDLE_CHOICES.map(([minutes, label]) => ({ value: String(minutes), label }));

function IdleLockPanel() {
  const [state, shell] = useShell();
  async function choose(minutes: number) {
    shell.set({ idleMinutes: minutes });
    const generation = shell.get().generation;
    try {
      await shell.call('set_idle_minutes', { minutes });
      if (shell.current(generation)) shell.showToast('已保存');
    } catch (failure) {
      if (shell.current(generation)) shell.setError(messageOf(failure));
    }
  }
  return (
    <section className="panel settings-panel">
      <label>
        <span>自动锁定</span>
        <ChoiceSelect
          value={String(state.idleMinutes)}
          choices={IDLE_CHOICE_LIST}
          unknownLabel={`${state.idleMinutes} 分钟`}
          onChange={(minutes) => void choose(Number(minutes))}
        />
      </label>
    </section>
  );
}

export function SettingsPage() {
  const [state, shell] = useShell();
  return (
    <div className="settings">
      <h1>设置</h1>
      <section className="panel settings-panel" aria-labelledby="vault-panel-heading">
        <h2 id="vault-panel-heading">记忆库</h2>
        <button type="button" onClick={() => void shell.lock()}>
          锁定
        </button>
      </section>
      <IdleLockPanel />
      <SyncPanel />
      {state.backgroundSyncError !== '' && (
        <p className="panel-error" role="alert">
          {state.backgroundSyncError}
        </p>
      )}
      <section id="cloud-account" className="panel settings-panel">
        <h2>官网账户</h2>
        <a href={CLOUD_SIGN_IN_URL} target="_blank" rel="noopener noreferrer">
          登录
        </a>
      </section>
      <ModelPanel />
      <section className="panel settings-panel" aria-labelledby="shortcut-heading">
        <h2 id="shortcut-heading">快捷记录</h2>
        <dl className="shortcuts">
          {SHORTCUTS.map(([keys, meaning]) => (
            <div key={keys}>
              <dt>
                <kbd>{keys}</kbd>
              </dt>
              <dd>{meaning}</dd>
            </div>
          ))}
        </dl>
      </section>
      <BackupPanel />
    </div>
  );
}
