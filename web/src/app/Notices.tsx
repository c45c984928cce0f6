// The error line, the toast and the undo bar.

import { useShell } from './use-shell';
import { undoCandidate } from './state';

export function ErrorLine({ className }: { className?: string }) {
  const [state, shell] = useShell();
  if (state.error === '') return null;
  return (
    <div className={`error-line ${className ?? ''}`} role="alert">
      <span>{state.error}</span>
      <button type="button" className="close" aria-label="关闭错误提示" onClick={() => shell.clearError()}>
        ×
      </button>
    </div>
  );
}

export function Toast({ className }: { className?: string }) {
  const [state, shell] = useShell();
  if (state.toast === '') return null;
  return (
    <div className={`toast ${className ?? ''}`} role="status">
      <span>{state.toast}</span>
      <button type="button" className="close" aria-label="关闭提示" onClick={() => shell.clearToast()}>
        ×
      </button>
    </div>
  );
}

/** In the ready layout only one notice shows: the error line before the toast. */
export function FloatingNotice() {
  const [state] = useShell();
  if (state.error !== '') return <ErrorLine className="floating" />;
  if (state.toast !== '') return <Toast className="floating" />;
  return null;
}

export function UndoBar() {
  const [state, shell] = useShell();
  if (state.error !== '' || state.toast !== '' || !undoCandidate(state.snapshot)) return null;
  return (
    <div className="undo-bar">
      <span>已保存</span>
      <button type="button" disabled={state.busy} onClick={() => void shell.undo()}>
        撤销这次变更
      </button>
    </div>
  );
}
