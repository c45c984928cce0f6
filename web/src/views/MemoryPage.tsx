// The Memory page: the searchable list by type group, and one record's detail.

import { useMemo } from 'react';
import { usePageStore, useShell } from '../app/use-shell';
import type { Entity } from '../app/types';
import { formatDate } from '../labels/dates';
import { categoryLabel, eventTypeLabel, fieldKeyLabel, relationLabel, statusLabel, TYPE_GROUPS } from '../labels/labels';
import { isBlank } from './capture-actions';
import {
  captureSourceWord,
  detailRecord,
  detailRelations,
  entityEvents,
  entityName,
  fieldValueText,
  memoryList,
  policyWord,
  sourceCaptures,
  visibleFields,
} from './home-model';
import { memoryStore, questionSearch } from './memory-store';
import { RecordRow } from './RecordRow';
import { WindowedRows } from './WindowedRows';

/** A memory list row's height in pixels (fixed by the style sheet: `.rows.windowed > li`). */
const ROW_HEIGHT = 56;

function MemoryList() {
  const [state, shell] = useShell();
  const [fields, memory] = usePageStore(memoryStore);
  const { snapshot } = state;
  const { question, interpretation, groupFilter } = fields;
  const rows = useMemo(
    () => memoryList(snapshot, question, interpretation, groupFilter),
    [snapshot, question, interpretation, groupFilter],
  );
  return (
    <div className="memory-list">
      <header className="page-head">
        <h1>你的记忆</h1>
        <button type="button" onClick={() => shell.openEditor(null)}>
          ＋ 新建记录
        </button>
      </header>
      <div className="filter-row" role="group" aria-label="记录分类">
        {[{ label: '全部', value: '' }, ...TYPE_GROUPS.map((g) => ({ label: g.label, value: g.label }))].map((choice) => (
          <button
            key={choice.label}
            type="button"
            className="chip"
            aria-pressed={groupFilter === choice.value}
            onClick={() => memory.set({ groupFilter: choice.value })}
          >
            {choice.label}
          </button>
        ))}
      </div>
      <form
        className="search-box"
        role="search"
        aria-label="查找已确认的记忆"
        onSubmit={(event) => {
          event.preventDefault();
          void questionSearch(shell);
        }}
      >
        <span className="search-sign" aria-hidden="true">
          ⌕
        </span>
        <input
          type="search"
          aria-label="搜索记忆"
          placeholder="名称、地区、备注，或「我有哪些日本的东西？」"
          value={question}
          onChange={(event) => {
            memory.set({ question: event.target.value, interpretation: null });
            shell.clearError();
          }}
        />
        {question !== '' && (
          <button
            type="button"
            className="close"
            aria-label="清除搜索"
            onClick={() => {
              memory.set({ question: '', interpretation: null });
              shell.clearError();
            }}
          >
            ×
          </button>
        )}
        <button type="submit" disabled={state.busy || isBlank(question)}>
          {state.busy ? '正在理解…' : '理解问题'}
        </button>
      </form>
      {interpretation && (
        <p className="interpretation">
          {`筛选：${interpretation.search === '' ? '全部名称' : interpretation.search}`}
          {interpretation.region !== '' ? ` · 地区 ${interpretation.region}` : ''}
        </p>
      )}
      <p className="count-line">{`${rows.length} 条记忆`}</p>
      {rows.length === 0 ? (
        <p className="empty">没有找到相关记忆。试试名称、地区或备注中的关键词。</p>
      ) : (
        <WindowedRows
          items={rows}
          itemKey={(entity) => entity.id}
          rowHeight={ROW_HEIGHT}
          renderItem={(entity) => (
            <RecordRow entity={entity} onOpen={() => shell.openMemoryDetail(entity.id)}>
              <span className="row-meta">{`${categoryLabel(entity.category)} · ${statusLabel(entity.status)}`}</span>
              <span className="row-go" aria-hidden="true">
                ↗
              </span>
            </RecordRow>
          )}
        />
      )}
    </div>
  );
}

function MemoryDetail({ entity }: { entity: Entity }) {
  const [state, shell] = useShell();
  const snapshot = state.snapshot;
  const fields = visibleFields(entity);
  const relations = detailRelations(snapshot, entity.id);
  const events = entityEvents(snapshot, entity.id);
  const sources = sourceCaptures(snapshot, entity.id);
  return (
    <div className="memory-detail">
      <div className="detail-bar">
        <button type="button" className="link" onClick={() => shell.set({ detailId: '' })}>
          ← 返回记忆列表
        </button>
        <span className="spacer" />
        <button type="button" onClick={() => shell.openEditor(entity)}>
          编辑
        </button>
        <button type="button" onClick={() => shell.openGraphAt(entity.id)}>
          关系图
        </button>
      </div>
      <article className="card detail-card">
        <span className="pill">{categoryLabel(entity.category)}</span>
        <h1>{entity.name}</h1>
        <p className="detail-line">{`${statusLabel(entity.status)} · 最近更新 ${formatDate(entity.updatedAt)}`}</p>
        {entity.fields.length === 0 ? (
          <p className="empty">这条记忆还没有更多属性。</p>
        ) : (
          <dl className="fields">
            {fields.map((field) => (
              <div key={field.id} className="field">
                <dt>{fieldKeyLabel(field.key)}</dt>
                <dd>{fieldValueText(field.value)}</dd>
              </div>
            ))}
          </dl>
        )}
        <h2>关联</h2>
        {relations.length === 0 ? (
          <p className="empty">暂无关联</p>
        ) : (
          <ul className="rows">
            {relations.map(({ relation, outgoing, otherId }) => (
              <li key={relation.id}>
                <button type="button" className="row" onClick={() => shell.openMemoryDetail(otherId)}>
                  {`${outgoing ? '→' : '←'} ${relationLabel(relation.type)}`}
                  <span className="row-name" title={entityName(snapshot, otherId)}>
                    {entityName(snapshot, otherId)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {events.length > 0 && (
          <>
            <h2>生命周期</h2>
            <ul className="events">
              {events.map((event) => (
                <li key={event.id}>
                  <span>{`${formatDate(event.dueAt)} · ${eventTypeLabel(event.type)}`}</span>
                  <span>{policyWord(event.policy)}</span>
                  <span>{event.note ?? ''}</span>
                </li>
              ))}
            </ul>
          </>
        )}
        {sources.length > 0 && (
          <>
            <h2>当时你说的是</h2>
            {sources.map((capture, index) => (
              <figure key={`${index}-${capture.id}`} className="source-quote">
                <blockquote>{capture.rawText}</blockquote>
                <figcaption>{`${captureSourceWord(capture.inputType)}${formatDate(capture.timestamp)}`}</figcaption>
              </figure>
            ))}
          </>
        )}
      </article>
    </div>
  );
}

export function MemoryPage() {
  const [state] = useShell();
  const entity = detailRecord(state.snapshot, state.detailId);
  return entity ? <MemoryDetail entity={entity} /> : <MemoryList />;
}
