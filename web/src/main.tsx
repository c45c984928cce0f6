import './app/zod-setup';
import { createRoot } from 'react-dom/client';
import { createCommandCall, detectHost, takeTokenFromFragment, type TokenStore } from './app/api';
import { App } from './app/App';
import { Shell } from './app/shell';
import { ShellContext } from './app/use-shell';
import { capturePipeline } from './pipeline';
import './styles.css';

/** Session storage, or a page-lifetime stand-in where the browser refuses it. */
function sessionStore(): TokenStore {
  try {
    const storage = window.sessionStorage;
    storage.getItem('corvanta-access');
    return storage;
  } catch {
    const memory = new Map<string, string>();
    return {
      getItem: (key) => memory.get(key) ?? null,
      setItem: (key, value) => void memory.set(key, value),
      removeItem: (key) => void memory.delete(key),
    };
  }
}

const host = detectHost(document.documentElement);
const store = sessionStore();
if (host === 'web') takeTokenFromFragment(window.location, window.history, store);

const shell = new Shell({
  call: createCommandCall({ fetch: (input, init) => fetch(input, init), store, inHost: host === 'web' }),
  store,
  pipeline: capturePipeline,
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
  visible: () => document.visibilityState === 'visible',
  readClipboard: () => navigator.clipboard.readText(),
  focus: (elementId) => {
    requestAnimationFrame(() => document.getElementById(elementId)?.focus());
  },
  now: () => new Date(),
});

const root = document.getElementById('app');
if (root) {
  createRoot(root).render(
    <ShellContext.Provider value={shell}>
      <App host={host} />
    </ShellContext.Provider>,
  );
}
