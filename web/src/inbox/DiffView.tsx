// The proposal diff as the review panel shows it: the summary line, then one
// card per change with its rows of old and new values.
import { DIFF_KIND_LABELS } from '../labels/review-labels';
import { diffSummary, displayValue, rowLabel, type DiffItem } from './diff';

interface DiffViewProps {
  items: readonly DiffItem[];
  busy: boolean;
  onCancel: (item: DiffItem) => void;
}

export function DiffView({ items, busy, onCancel }: DiffViewProps) {
  const [added, updated, removed] = diffSummary(items);
  return (
    <section className="diff" aria-label="记忆变更预览" aria-live="polite">
      <p className="diff-summary">
        <span className="diff-added">{added}</span>
        <span className="diff-updated">{updated}</span>
        <span className="diff-removed">{removed}</span>
      </p>
      {items.length === 0 ? (
        <p className="empty">没有变更</p>
      ) : (
        <ul className="diff-cards">
          {items.map((item) => (
            <DiffCard key={`${item.category}/${item.kind}/${item.id}`} item={item} busy={busy} onCancel={onCancel} />
          ))}
        </ul>
      )}
    </section>
  );
}

function DiffCard({ item, busy, onCancel }: { item: DiffItem; busy: boolean; onCancel: (item: DiffItem) => void }) {
  const kindLabel = DIFF_KIND_LABELS.get(item.kind) ?? item.kind;
  const removal = item.kind === 'remove';
  return (
    <li className={`diff-card diff-${item.kind}`} data-deletion={removal ? 'true' : undefined}>
      <div className="diff-card-head">
        <span className="diff-kind">
          {kindLabel}
          {item.category}
        </span>
        <span className="diff-label">{item.label}</span>
        {item.automatic ? (
          <span className="diff-automatic">随记忆删除</span>
        ) : (
          <button
            type="button"
            className="link"
            disabled={busy}
            aria-label={`取消${item.label}的${kindLabel}变更`}
            onClick={() => onCancel(item)}
          >
            取消此项
          </button>
        )}
      </div>
      <dl className="diff-rows">
        {item.rows.map((row) => (
          <div key={row.key} className="diff-row">
            <dt>{rowLabel(row.key)}</dt>
            <dd>
              {row.before !== undefined && (
                <span className="diff-before">
                  <span aria-hidden="true">−</span>
                  <span className="visually-hidden">移除值：</span>
                  <s>{displayValue(row.key, row.before)}</s>
                </span>
              )}
              {row.after !== undefined && (
                <span className="diff-after">
                  <span aria-hidden="true">＋</span>
                  <span className="visually-hidden">新增值：</span>
                  <span>{displayValue(row.key, row.after)}</span>
                </span>
              )}
            </dd>
          </div>
        ))}
      </dl>
    </li>
  );
}
