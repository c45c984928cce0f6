// A modal <dialog> that opens when mounted; Escape (the dialog's own cancel)
// is passed to onCancel instead of closing the element behind React's back.

import { useEffect, useRef, type ReactNode } from 'react';

export interface ModalProps {
  className?: string;
  labelledBy?: string;
  label?: string;
  onCancel: () => void;
  children: ReactNode;
}

export function Modal({ className, labelledBy, label, onCancel, children }: ModalProps) {
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const dialog = ref.current;
    if (dialog && !dialog.open && typeof dialog.showModal === 'function') dialog.showModal();
    return () => {
      if (dialog?.open) dialog.close();
    };
  }, []);
  return (
    <dialog
      ref={ref}
      className={className}
      aria-labelledby={labelledBy}
      aria-label={label}
      onCancel={(event) => {
        event.preventDefault();
        onCancel();
      }}
    >
      {children}
    </dialog>
  );
}
