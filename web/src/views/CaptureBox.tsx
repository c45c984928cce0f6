// The capture box of Home and of the quick-capture dialog; both edit the
// shell's one draft.

import { isOrganiseKey } from '../app/keyboard';
import { useShell } from '../app/use-shell';
import { isBlank, MAX_DRAFT, paste, pressVoice, storeCapture } from './capture-actions';

export function CaptureBox({ compact }: { compact: boolean }) {
  const [state, shell] = useShell();
  const id = compact ? 'quick-capture' : 'home-capture';
  const blank = isBlank(state.draft);
  const voiceTitle = state.voice?.supported ? '语音' : '前往设置准备语音模型';
  return (
    <form
      className={compact ? 'capture-box compact' : 'capture-box'}
      onSubmit={(event) => {
        event.preventDefault();
        void storeCapture(shell, true);
      }}
    >
      <label htmlFor={id} className="visually-hidden">
        告诉栈羽一件事
      </label>
      <textarea
        id={id}
        rows={compact ? 3 : 4}
        maxLength={MAX_DRAFT}
        placeholder="比如：今天给 Google One 换了付款卡，用尾号 1234 的那张。"
        value={state.draft}
        disabled={state.busy}
        onChange={(event) => shell.set({ draft: event.target.value })}
        onKeyDown={(event) => {
          if (isOrganiseKey(event.nativeEvent)) {
            event.preventDefault();
            void storeCapture(shell, true);
          }
        }}
      />
      <div className="capture-tools">
        <div className="capture-inputs">
          <button type="button" className="tool" title="读取剪贴板文字" disabled={state.busy} onClick={() => void paste(shell)}>
            <span aria-hidden="true">↙</span> 粘贴
          </button>
          <button type="button" className="tool" title={voiceTitle} disabled={state.busy} onClick={() => pressVoice(shell)}>
            ◉ 语音
          </button>
        </div>
        <div className="capture-actions">
          <button type="button" disabled={state.busy || blank} onClick={() => void storeCapture(shell, false)}>
            先存原文
          </button>
          <button type="submit" className="primary" disabled={state.busy || blank}>
            {state.busy ? '正在处理…' : '整理预览'}
          </button>
        </div>
      </div>
    </form>
  );
}
