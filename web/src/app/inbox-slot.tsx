// The Inbox page as the shell mounts it. The review itself lives in the
// inbox module; until that lands this lists the pending captures.

import { pendingCaptures } from './state';
import { useShell } from './use-shell';

export function InboxPage() {
  const [state, shell] = useShell();
  const pending = pendingCaptures(state.snapshot);
  return (
    <div className="inbox">
      <h1>待确认</h1>
      <ul className="rows">
        {pending.map((capture) => (
          <li key={capture.id}>
            <p>{capture.rawText}</p>
            <button type="button" disabled={state.busy} onClick={() => void shell.organiseCapture(capture)}>
              开始整理
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
