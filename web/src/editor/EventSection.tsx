// The record editor's section "提醒": the entity's events, each with its
// type, date, policy and status.

import type { Dispatch, SetStateAction } from 'react';
import { tableChoices } from '../app/ChoiceSelect';
import type { Event } from '../app/types';
import { EVENT_POLICIES, EVENT_STATUSES, EVENT_TYPES } from '../labels/editor-labels';
import { eventTypeLabel } from '../labels/labels';
import { newEventRow, replaceAt, setEventDate } from './editor-model';
import { ChoiceField } from './ChoiceField';

const EVENT_TYPE_CHOICES = EVENT_TYPES.map((value) => ({ value, label: eventTypeLabel(value) }));
const POLICY_CHOICES = tableChoices(EVENT_POLICIES);
const EVENT_STATUS_CHOICES = tableChoices(EVENT_STATUSES);

export function EventSection({
  entityId,
  events,
  setEvents,
}: {
  entityId: string;
  events: readonly Event[];
  setEvents: Dispatch<SetStateAction<Event[]>>;
}) {
  const updateEvent = (index: number, change: (event: Event) => Event) => setEvents((current) => replaceAt(current, index, change));
  return (
    <section className="editor-section">
      <header className="section-head">
        <h3>提醒</h3>
        <button type="button" onClick={() => setEvents([...events, newEventRow(entityId)])}>
          ＋ 提醒
        </button>
      </header>
      {events.map((event, index) => (
        <div key={event.id} className="editor-row event-row">
          <ChoiceField
            label="事项"
            value={event.type}
            choices={EVENT_TYPE_CHOICES}
            onChange={(type) => updateEvent(index, (e) => ({ ...e, type }))}
          />
          <label>
            <span>日期</span>
            <input
              required
              placeholder="YYYY-MM-DD"
              value={event.dueAt ?? ''}
              onChange={(e) => updateEvent(index, (ev) => setEventDate(ev, e.target.value))}
            />
          </label>
          <ChoiceField
            label="处理"
            value={event.policy ?? ''}
            choices={POLICY_CHOICES}
            onChange={(policy) => updateEvent(index, (e) => ({ ...e, policy }))}
          />
          <ChoiceField
            label="状态"
            value={event.status}
            choices={EVENT_STATUS_CHOICES}
            onChange={(status) => updateEvent(index, (e) => ({ ...e, status }))}
          />
          <button type="button" className="close" aria-label="删除提醒" onClick={() => setEvents(events.filter((_, i) => i !== index))}>
            ×
          </button>
        </div>
      ))}
    </section>
  );
}
