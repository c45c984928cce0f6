// The review panel: the captured text, the open questions, the diff of the
// working copy against the records as they are now, the forms that edit it,
// and the buttons that save it for later or confirm it.
import { useMemo, useState } from 'react';
import { useShell } from '../app/use-shell';
import type { Capture, ProposalRecord } from '../pipeline/types';
import { organiseCapture } from '../views/capture-actions';
import { confirmReview, saveForLater } from './actions';
import { proposalDiff, type DiffItem } from './diff';
import { DiffView } from './DiffView';
import { EntityForm, EventForm, RelationForm, RemovalBlock } from './ProposalForms';
import {
  cancelItem,
  chooseBoolean,
  editEntity,
  editEvent,
  editRelation,
  entityForms,
  keepAttribute,
  openReview,
  outOfDate,
  recordChoices,
  removeAttribute,
  removeEntity,
  removeEvent,
  removeRelation,
  typeAttribute,
  type FormRef,
  type NewRecord,
  type ReviewState,
} from './review';

export const OUT_OF_DATE = '这份提案之后，记忆库已有变化。请重新理解，查看最新差异。';

/** The diff, or the one message that stops it (a proposed SECRET field). */
function diffOf(state: ReviewState, snapshot: Parameters<typeof proposalDiff>[1]): { items: DiffItem[]; problem: string } {
  try {
    return { items: proposalDiff(state.proposal, snapshot), problem: '' };
  } catch (error) {
    return { items: [], problem: error instanceof Error ? error.message : String(error) };
  }
}

export function ReviewPanel({ record, capture }: { record: ProposalRecord; capture: Capture | null }) {
  const [page, shell] = useShell();
  // The parent keys this component by the record id, so a record with another
  // id starts from a fresh copy while the same one keeps the user's edits.
  const [review, setReview] = useState<ReviewState>(() => openReview(record));
  const { snapshot, busy } = page;
  const { items, problem } = useMemo(() => diffOf(review, snapshot), [review, snapshot]);
  const stale = outOfDate(record, review.proposal, snapshot);
  // The record choices change only with the snapshot or the new records' refs
  // and names (createdKey), not with every edit of the working copy.
  const createdKey = JSON.stringify(review.proposal.entitiesToCreate.map((item): NewRecord => ({ ref: item.ref ?? '', name: item.name })));
  const choices = useMemo(() => recordChoices(JSON.parse(createdKey) as NewRecord[], snapshot), [createdKey, snapshot]);
  const forms = entityForms(review.proposal);
  const removals = review.proposal.entitiesToUpdate.map((item, index) => ({ item, index })).filter(({ item }) => (item.attributesToRemove ?? []).length > 0);
  const blocked = busy || review.marks.size > 0 || stale || items.length === 0;
  const setMessage = (message: string) => setReview((current) => ({ ...current, message }));
  const action = () => ({ record, capture, proposal: review.proposal, marks: review.marks.size, setMessage });
  const change = (edit: (state: ReviewState) => ReviewState) => setReview((current) => edit(current));
  const handlersFor = (form: FormRef) => ({
    remove: () => change((s) => removeEntity(s, form)),
    edit: (patch: Parameters<typeof editEntity>[2]) => change((s) => editEntity(s, form, patch)),
    typeAttribute: (key: string, text: string) => change((s) => typeAttribute(s, form, key, text)),
    chooseBoolean: (key: string, value: boolean) => change((s) => chooseBoolean(s, form, key, value)),
    removeAttribute: (key: string) => change((s) => removeAttribute(s, form, key)),
  });

  return (
    <section className="review-panel" aria-label="记忆提案">
      <h1>变更预览</h1>
      <blockquote className="review-text">{capture?.rawText ?? ''}</blockquote>
      {review.proposal.uncertainty.length > 0 && (
        <div className="review-uncertainty">
          <h2>待补充</h2>
          {review.proposal.uncertainty.map((note, index) => (
            <p key={index}>{note}</p>
          ))}
        </div>
      )}
      {stale && (
        <div className="review-stale" role="alert">
          <span>{OUT_OF_DATE}</span>
          <button type="button" disabled={busy || !capture} onClick={() => capture && void organiseCapture(shell, capture)}>
            重新理解
          </button>
        </div>
      )}
      {problem !== '' && (
        <p className="review-message" role="alert">
          {problem}
        </p>
      )}
      <DiffView items={items} busy={busy} onCancel={(item) => change((s) => cancelItem(s, item, snapshot))} />
      <details className="review-edit">
        <summary>修改提案</summary>
        <fieldset disabled={busy}>
          {forms.map((form) => (
            <EntityForm key={`${form.list}/${form.index}/${form.item.ref ?? form.item.id}`} form={form} item={form.item} handlers={handlersFor(form)} />
          ))}
          {removals.map(({ item, index }) => (
            <RemovalBlock key={`removal/${index}`} item={item} onKeep={(key) => change((s) => keepAttribute(s, index, key))} />
          ))}
          {review.proposal.relationsToCreate.length > 0 && <h3>关联</h3>}
          {review.proposal.relationsToCreate.map((relation, index) => (
            <RelationForm
              key={`relation/${index}`}
              relation={relation}
              choices={choices}
              onEdit={(patch) => change((s) => editRelation(s, index, patch))}
              onRemove={() => change((s) => removeRelation(s, index))}
            />
          ))}
          {review.proposal.eventsToCreate.length > 0 && <h3>生命周期</h3>}
          {review.proposal.eventsToCreate.map((event, index) => (
            <EventForm
              key={`event/${index}`}
              event={event}
              choices={choices}
              onEdit={(patch) => change((s) => editEvent(s, index, patch))}
              onRemove={() => change((s) => removeEvent(s, index))}
            />
          ))}
        </fieldset>
      </details>
      {review.message !== '' && (
        <p className="review-message" role="alert">
          {review.message}
        </p>
      )}
      <footer className="review-foot">
        <span className="review-count">{items.length} 项变更</span>
        <button type="button" disabled={blocked} onClick={() => void saveForLater(shell, action())}>
          稍后确认
        </button>
        <button type="button" className="primary" disabled={blocked} onClick={() => void confirmReview(shell, action())}>
          {busy ? '正在保存…' : '确认保存'}
        </button>
      </footer>
    </section>
  );
}
