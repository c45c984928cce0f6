// The Inbox list: the pending captures with their state and buttons.
import { pendingCaptures } from '../app/state';
import { useShell } from '../app/use-shell';
import type { Capture } from '../app/types';
import { formatDate } from '../labels/dates';
import { organiseCapture } from '../views/capture-actions';
import { dismissCapture } from './actions';
import { captureMark, organiseLabel, pendingRecord, sourcePrefix } from './pending';

export function InboxList() {
  const [state, shell] = useShell();
  const pending = pendingCaptures(state.snapshot);
  return (
    <div className="inbox">
      <h1>待确认</h1>
      {pending.length === 0 ? (
        <div className="inbox-empty">
          <span className="inbox-empty-sign" aria-hidden="true">
            ✦
          </span>
          <h2>没有待确认的内容</h2>
          <button type="button" onClick={() => shell.openPage('Home')}>
            开始记录
          </button>
        </div>
      ) : (
        <ul className="inbox-cards">
          {pending.map((capture) => (
            <CaptureCard key={capture.id} capture={capture} />
          ))}
        </ul>
      )}
    </div>
  );
}

function CaptureCard({ capture }: { capture: Capture }) {
  const [state, shell] = useShell();
  const record = pendingRecord(state.snapshot, capture.id);
  const mark = captureMark(capture, state.snapshot, state.organisingId);
  return (
    <li className="card inbox-card">
      <div className="inbox-card-head">
        <span className="inbox-mark">{mark}</span>
        <span className="inbox-source">
          {sourcePrefix(capture.inputType)}
          {formatDate(capture.timestamp)}
        </span>
      </div>
      <p className="inbox-text">{capture.rawText}</p>
      <div className="inbox-actions">
        <button type="button" disabled={state.busy} onClick={() => void dismissCapture(shell, capture)}>
          移出待确认
        </button>
        <button type="button" disabled={state.busy} onClick={() => void organiseCapture(shell, capture)}>
          {organiseLabel(capture, state.snapshot, state.organisingId)}
        </button>
        {record && (
          <button type="button" className="primary" disabled={state.busy} onClick={() => shell.review(record.id)}>
            检查并确认
          </button>
        )}
      </div>
    </li>
  );
}
