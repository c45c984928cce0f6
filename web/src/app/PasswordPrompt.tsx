// The small password dialog of the restore and the adoption of a remote
// vault: a text, a masked field, and the choices to go on or cancel.

import { useCallback, useRef, useState, type ReactElement } from 'react';
import { Modal } from './Modal';

interface Pending {
  text: string;
  resolve: (answer: string | null) => void;
}

function PasswordDialog({ pending, onDone }: { pending: Pending; onDone: (answer: string | null) => void }) {
  const [value, setValue] = useState('');
  return (
    <Modal className="prompt-dialog" label={pending.text} onCancel={() => onDone(null)}>
      <form
        method="dialog"
        onSubmit={(event) => {
          event.preventDefault();
          onDone(value);
        }}
      >
        <p>{pending.text}</p>
        <input
          type="password"
          autoComplete="off"
          aria-label="主密码"
          value={value}
          autoFocus
          onChange={(event) => setValue(event.target.value)}
        />
        <div className="dialog-actions">
          <button type="button" onClick={() => onDone(null)}>
            取消
          </button>
          <button type="submit" className="primary">
            继续
          </button>
        </div>
      </form>
    </Modal>
  );
}

/** A password dialog element to render, and the function that asks with it. */
export function usePasswordPrompt(): [ReactElement | null, (text: string) => Promise<string | null>] {
  const [pending, setPending] = useState<Pending | null>(null);
  const current = useRef<Pending | null>(null);
  const ask = useCallback((text: string) => {
    current.current?.resolve(null);
    return new Promise<string | null>((resolve) => {
      const next = { text, resolve };
      current.current = next;
      setPending(next);
    });
  }, []);
  const done = (answer: string | null) => {
    const active = current.current;
    current.current = null;
    setPending(null);
    active?.resolve(answer);
  };
  return [pending ? <PasswordDialog key={pending.text} pending={pending} onDone={done} /> : null, ask];
}
