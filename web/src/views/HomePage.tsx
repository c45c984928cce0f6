// The Home page: the capture box, sample sentences, recent records, the
// newest pending capture and the soonest events.

import { pendingCaptures } from '../app/state';
import { useShell } from '../app/use-shell';
import { formatDate } from '../labels/dates';
import { categoryLabel } from '../labels/labels';
import { CaptureBox } from './CaptureBox';
import { cutText, entityName, eventDueWord, placeOf, recentRecords, soonestEvents } from './home-model';
import { RecordRow } from './RecordRow';

export const SAMPLES: readonly (readonly [string, string])[] = [
  ['一个号码', 'Saily 是我唯一一个美国 +1 号码，一个月六块多，主要备用和收藏，目前先保留。'],
  ['一项订阅', 'SuperGrok 已经付到 2026 年 12 月，以后不续。'],
  ['一次注册', '我刚注册了一个日本网站，用日本 Google 大号登录。'],
];

export function HomePage() {
  const [state, shell] = useShell();
  const snapshot = state.snapshot;
  const recent = recentRecords(snapshot);
  const events = soonestEvents(snapshot);
  const pending = pendingCaptures(snapshot);
  const newest = pending[0];
  return (
    <div className="home">
      <div className="home-main">
        <header className="page-head">
          <h1>随手记</h1>
          <button type="button" onClick={() => shell.openEditor(null)}>
            ＋ 手动记录
          </button>
        </header>
        <CaptureBox compact={false} />
        <div className="samples">
          <span>示例</span>
          {SAMPLES.map(([chip, sentence]) => (
            <button
              key={chip}
              type="button"
              className="chip"
              disabled={state.busy}
              onClick={() => {
                shell.set({ draft: sentence, draftType: 'text' });
                shell.deps.focus('home-capture');
              }}
            >
              {chip}
            </button>
          ))}
        </div>
        <section className="recent">
          <header className="section-head">
            <h2>最近记住</h2>
            <button type="button" className="link" onClick={() => shell.openPage('Memory')}>
              查看全部
            </button>
          </header>
          {recent.length === 0 ? (
            <p className="empty">暂无记忆</p>
          ) : (
            <ul className="rows">
              {recent.map((entity) => (
                <li key={entity.id}>
                  <RecordRow entity={entity} onOpen={() => shell.openMemoryDetail(entity.id)}>
                    <span className="row-meta">{categoryLabel(entity.category)}</span>
                    <span className="row-meta">{placeOf(entity)}</span>
                    <span className="row-date">{formatDate(entity.updatedAt)}</span>
                  </RecordRow>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
      <aside className="home-side">
        <section className="panel">
          <header className="section-head">
            <h2>待确认</h2>
            <span className="count">{pending.length}</span>
            <button type="button" className="link" onClick={() => shell.openPage('Inbox')}>
              打开
            </button>
          </header>
          <p className="pending-preview">{newest ? cutText(newest.rawText, 100) : '没有待确认的记录。'}</p>
        </section>
        <section className="panel">
          <h2>即将处理</h2>
          {events.length === 0 ? (
            <p className="empty">暂无到期或续费提醒。</p>
          ) : (
            <ul className="rows">
              {events.map((event) => (
                <li key={event.id}>
                  <button type="button" className="row event-row" onClick={() => shell.openMemoryDetail(event.entityId)}>
                    <span className="row-name" title={entityName(snapshot, event.entityId)}>
                      {entityName(snapshot, event.entityId)}
                    </span>
                    <span className="row-meta">{`${formatDate(event.dueAt)} · ${eventDueWord(event)}`}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
        <p className="hint">
          <kbd>Ctrl Shift Space</kbd> 随时唤起记录
        </p>
      </aside>
    </div>
  );
}
