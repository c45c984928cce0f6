// The quick-capture dialog "随手记下一件事" with the compact capture box.

import { CaptureBox } from '../views/CaptureBox';
import { Modal } from './Modal';
import { ErrorLine, Toast } from './Notices';
import { useShell } from './use-shell';

export function QuickCapture() {
  const [state, shell] = useShell();
  if (!state.quickOpen) return null;
  return (
    <Modal className="quick-dialog" labelledBy="quick-title" onCancel={() => shell.closeQuickCapture()}>
      <header className="dialog-head">
        <h2 id="quick-title">随手记下一件事</h2>
        <button type="button" className="close" aria-label="关闭快速输入" onClick={() => shell.closeQuickCapture()}>
          ×
        </button>
      </header>
      <ErrorLine />
      <Toast />
      <CaptureBox compact />
    </Modal>
  );
}
