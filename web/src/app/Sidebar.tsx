// The fixed sidebar: brand, the main navigation with the Inbox count, the
// model kind, the hosted-account button and the lock button.

import { Mark, NavIcon } from './icons';
import { modelKindLabel, pendingCaptures, type PageName } from './state';
import { useShell } from './use-shell';

export const NAVIGATION: readonly (readonly [PageName, string])[] = [
  ['Home', '首页'],
  ['Memory', '记忆'],
  ['Explore', '关系图'],
  ['Inbox', '待确认'],
  ['Settings', '设置'],
];

export function Sidebar() {
  const [state, shell] = useShell();
  const pending = pendingCaptures(state.snapshot).length;
  return (
    <aside className="sidebar">
      <button type="button" className="brand" onClick={() => shell.openPage('Home')}>
        <Mark size={32} />
        <span className="brand-text">
          栈羽 <small>Corvanta</small>
        </span>
      </button>
      <nav aria-label="主导航">
        <ul>
          {NAVIGATION.map(([page, label]) => (
            <li key={page}>
              <button
                type="button"
                className="nav-entry"
                aria-current={state.page === page ? 'page' : undefined}
                onClick={() => shell.openPage(page)}
              >
                <NavIcon page={page} />
                <span className="nav-label">{label}</span>
                {page === 'Inbox' && pending > 0 && <span className="badge">{pending}</span>}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <div className="sidebar-foot">
        <span className="model-kind">{modelKindLabel(state.savedAi)}</span>
        <button
          type="button"
          className="account-button"
          onClick={() => {
            shell.openPage('Settings');
            requestAnimationFrame(() => document.getElementById('cloud-account')?.scrollIntoView({ block: 'start' }));
          }}
        >
          官网账户
        </button>
        <button type="button" className="lock-button" title="Ctrl Shift L" onClick={() => void shell.lock()}>
          锁定 <kbd>Ctrl Shift L</kbd>
        </button>
      </div>
    </aside>
  );
}
