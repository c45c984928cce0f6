import { describe, expect, it } from 'vitest';
import { capture, entity, event, field, record, relation, snapshot } from '../app/test-fixtures';
import { joinClipboard } from './capture-actions';
import {
  cutText,
  detailRelations,
  eventDueWord,
  fieldValueText,
  initialOf,
  placeOf,
  recentRecords,
  soonestEvents,
  sourceCaptures,
} from './home-model';

describe('home lists', () => {
  it('recent records: newest first, six at most, no SECRET ones', () => {
    const entities = Array.from({ length: 8 }, (_, i) => entity(`e${i}`, { updatedAt: `2026-01-0${i + 1}T00:00:00Z` }));
    entities[7] = { ...entities[7]!, privacy: 'SECRET' };
    expect(recentRecords(snapshot({ entities })).map((e) => e.id)).toEqual(['e6', 'e5', 'e4', 'e3', 'e2', 'e1']);
  });

  it('soonest events: the four earliest open ones, undated last, none of SECRET records', () => {
    const snap = snapshot({
      entities: [entity('a'), entity('s', { privacy: 'SECRET' })],
      events: [
        event('undated', 'a'),
        event('late', 'a', { dueAt: '2027-05-01' }),
        event('secret', 's', { dueAt: '2026-01-01' }),
        event('done', 'a', { dueAt: '2026-01-02', status: 'DONE' }),
        event('early', 'a', { dueAt: '2026-02-01' }),
        event('unknown', 'a', { dueAt: '2026-03', status: 'UNKNOWN' }),
        event('mid', 'a', { dueAt: '2026-06-01' }),
        event('missing-entity', 'gone', { dueAt: '2026-07-01' }),
      ],
    });
    expect(soonestEvents(snap).map((e) => e.id)).toEqual(['early', 'unknown', 'mid', 'missing-entity']);
    const withUndated = snapshot({ entities: [entity('a')], events: [event('undated', 'a'), event('dated', 'a', { dueAt: '2030' })] });
    expect(soonestEvents(withUndated).map((e) => e.id)).toEqual(['dated', 'undated']);
  });

  it.each([
    [{ policy: 'DO_NOT_RENEW', type: 'EXPIRY' }, '不续费'],
    [{ policy: 'MANUAL', type: 'EXPIRY' }, '到期'],
    [{ policy: null, type: 'RENEWAL' }, '待处理'],
  ])('event row word for %j is %s', (extra, word) => {
    expect(eventDueWord(event('x', 'a', extra))).toBe(word);
  });

  it('recent row place: the first visible region, country or provider field', () => {
    const e = entity('a', {
      fields: [
        field('a', 'notes', 'x'),
        field('a', 'region', 'JP', { privacy: 'SECRET' }),
        field('a', 'provider', 'Acme'),
        field('a', 'country', 'US'),
      ],
    });
    expect(placeOf(e)).toBe('Acme');
    expect(placeOf(entity('b'))).toBe('');
  });

  it('row icons and previews never split a character', () => {
    expect(initialOf('saily')).toBe('S');
    expect(initialOf('😀 smile')).toBe('😀');
    expect(initialOf('')).toBe('');
    expect(cutText(`${'a'.repeat(99)}😀`, 100)).toBe('a'.repeat(99));
    expect(cutText('短', 100)).toBe('短');
  });
});

describe('memory detail', () => {
  it.each([
    [['备用', '收藏'], '备用 · 收藏'],
    [{ b: 1, a: 2 }, '{"b":1,"a":2}'],
    [null, 'null'],
    [12.5, '12.5'],
    [true, 'true'],
    [undefined, ''],
  ])('field value %j shows as %j', (value, shown) => {
    expect(fieldValueText(value)).toBe(shown);
  });

  it('lists visible relations in both directions, none touching a SECRET record', () => {
    const snap = snapshot({
      entities: [entity('me'), entity('mail'), entity('card'), entity('vault', { privacy: 'SECRET' })],
      relations: [
        relation('r1', 'me', 'REGISTERED_WITH', 'mail'),
        relation('r2', 'card', 'PAID_BY', 'me'),
        relation('r3', 'me', 'STORED_IN', 'vault'),
        relation('r4', 'me', 'USES', 'card', { privacy: 'SECRET' }),
      ],
    });
    expect(detailRelations(snap, 'me').map((r) => [r.relation.id, r.outgoing, r.otherId])).toEqual([
      ['r1', true, 'mail'],
      ['r2', false, 'card'],
    ]);
  });

  it('shows the texts of confirmed proposals that name the record and whose capture exists', () => {
    const snap = snapshot({
      captures: [capture('c1', '2026-01-01T00:00:00Z'), capture('c2', '2026-01-02T00:00:00Z')],
      proposals: [
        record('p1', 'c1', { status: 'CONFIRMED', entityIds: ['e'] }),
        record('p2', 'c2', { status: 'PENDING', entityIds: ['e'] }),
        record('p3', 'gone', { status: 'CONFIRMED', entityIds: ['e'] }),
        record('p4', 'c2', { status: 'CONFIRMED', entityIds: ['other'] }),
      ],
    });
    expect(sourceCaptures(snap, 'e').map((c) => c.id)).toEqual(['c1']);
  });
});

describe('pasting into the draft', () => {
  it.each([
    ['blank clipboard', 'draft', ' \n ', '剪贴板里没有文字'],
    ['clipboard over 10000 before trimming', '', `${'x'.repeat(9999)}  `, '剪贴板超过 10000 字，请选取需要的内容'],
    ['4000 + 6000 + 1 is too much', 'd'.repeat(4000), 'p'.repeat(6000), '草稿加上剪贴板超过 10000 字，请先整理当前记录'],
  ])('%s fails', (_name, draft, clipboard, message) => {
    expect(joinClipboard(draft, 'text', clipboard)).toBe(message);
  });

  it('fills an empty draft with the trimmed text as clipboard input', () => {
    expect(joinClipboard('   ', 'text', ` ${'p'.repeat(6000)} `)).toEqual({ draft: 'p'.repeat(6000), draftType: 'clipboard' });
  });

  it('appends on a new line to a draft that holds text', () => {
    expect(joinClipboard('first', 'text', ' second ')).toEqual({ draft: 'first\nsecond', draftType: 'text' });
    expect(joinClipboard('d'.repeat(3999), 'text', 'p'.repeat(6000))).toEqual({ draft: `${'d'.repeat(3999)}\n${'p'.repeat(6000)}`, draftType: 'text' });
  });
});
