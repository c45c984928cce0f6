// The page frame: vault screens until the vault is ready, then the sidebar,
// the current page, the floating notices, the undo bar and the dialogs. Also
// owns the window's keyboard handler and the background re-check triggers.

import { useEffect } from 'react';
import { RecordEditor } from '../editor/RecordEditor';
import { GraphPage } from '../graph/GraphPage';
import { SettingsPage } from '../settings/SettingsPage';
import { HomePage } from '../views/HomePage';
import { MemoryPage } from '../views/MemoryPage';
import { openQuickCapture } from '../views/capture-actions';
import { buildSearchIndex } from '../views/search';
import type { HostMode } from './api';
import { InboxPage } from '../inbox/InboxPage';
import { matchShortcut } from './keyboard';
import { FloatingNotice, UndoBar } from './Notices';
import { QuickCapture } from './QuickCapture';
import { RECHECK_MS } from './shell';
import { Sidebar } from './Sidebar';
import type { PageName } from './state';
import { useShell } from './use-shell';
import { VaultScreen } from './VaultScreens';

// Idle callbacks, or a plain timer with a short slice where the browser has none.
const requestIdle = (fn: (deadline: IdleDeadline) => void): number =>
  typeof window.requestIdleCallback === 'function'
    ? window.requestIdleCallback(fn)
    : window.setTimeout(() => {
        const end = performance.now() + 10;
        fn({ didTimeout: false, timeRemaining: () => Math.max(0, end - performance.now()) });
      }, 50);
const cancelIdle = (handle: number): void =>
  typeof window.cancelIdleCallback === 'function' ? window.cancelIdleCallback(handle) : window.clearTimeout(handle);

function CurrentPage({ page }: { page: PageName }) {
  switch (page) {
    case 'Home':
      return <HomePage />;
    case 'Memory':
      return <MemoryPage />;
    case 'Explore':
      return <GraphPage />;
    case 'Inbox':
      return <InboxPage />;
    case 'Settings':
      return <SettingsPage />;
  }
}

export function App({ host }: { host: HostMode }) {
  const [state, shell] = useShell();

  useEffect(() => {
    void shell.startUp();
    const recheck = () => void shell.recheck();
    const timer = setInterval(recheck, RECHECK_MS);
    window.addEventListener('focus', recheck);
    window.addEventListener('online', recheck);
    document.addEventListener('visibilitychange', recheck);
    const onKey = (event: KeyboardEvent) => {
      const action = matchShortcut(event, shell.get().app);
      if (!action) return;
      event.preventDefault();
      if (action.kind === 'lock') void shell.lock();
      else openQuickCapture(shell, action.mode);
    };
    window.addEventListener('keydown', onKey);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', recheck);
      window.removeEventListener('online', recheck);
      document.removeEventListener('visibilitychange', recheck);
      window.removeEventListener('keydown', onKey);
    };
  }, [shell]);

  // Builds the search index of a new snapshot in idle slices, so that
  // opening or searching the memory list does not wait for it.
  const snapshot = state.snapshot;
  useEffect(() => {
    if (snapshot.entities.length === 0) return;
    let handle = 0;
    const step = (deadline: IdleDeadline) => {
      if (!buildSearchIndex(snapshot, () => deadline.timeRemaining() > 2)) handle = requestIdle(step);
    };
    handle = requestIdle(step);
    return () => cancelIdle(handle);
  }, [snapshot]);

  const banner = host === 'preview' ? <p className="preview-banner">浏览器预览 · 刷新会清空数据</p> : null;

  if (state.app !== 'ready') {
    return (
      <>
        {banner}
        <VaultScreen />
      </>
    );
  }
  return (
    <div className="layout">
      {banner}
      <Sidebar />
      <main className="main">
        <div className="content">
          <CurrentPage page={state.page} />
        </div>
      </main>
      <FloatingNotice />
      <UndoBar />
      <QuickCapture />
      {state.editorOpen && <RecordEditor key={state.editorKey} />}
    </div>
  );
}
