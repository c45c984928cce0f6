import { describe, expect, it } from 'vitest';
import { chooseGraphRoot } from './shell';
import { modelKindLabel, pendingCaptures, undoCandidate } from './state';
import { capture, entity, record, relation, snapshot } from './test-fixtures';

describe('derived values', () => {
  it('lists pending captures newest first', () => {
    const snap = snapshot({
      captures: [
        capture('a', '2026-01-02T00:00:00Z'),
        capture('b', '2026-01-03T00:00:00Z'),
        capture('c', '2026-01-04T00:00:00Z', { status: 'CONFIRMED' }),
        capture('d', '2026-01-01T00:00:00Z'),
      ],
    });
    expect(pendingCaptures(snap).map((c) => c.id)).toEqual(['b', 'a', 'd']);
  });

  it('offers undo only while the applied revision is the current one', () => {
    const confirmed = record('p1', 'c1', { status: 'CONFIRMED', undo: { appliedRevision: 7 } });
    const withoutUndo = record('p0', 'c0', { status: 'CONFIRMED' });
    expect(undoCandidate(snapshot({ revision: 7, proposals: [withoutUndo, confirmed] }))?.id).toBe('p1');
    // Any later save raises the revision and the bar goes away.
    expect(undoCandidate(snapshot({ revision: 8, proposals: [confirmed] }))).toBeNull();
    const pending = record('p2', 'c2', { undo: { appliedRevision: 7 } });
    expect(undoCandidate(snapshot({ revision: 7, proposals: [pending] }))).toBeNull();
  });

  it.each([
    ['openai-compatible', '自带 API'],
    ['cloud', '官网云服务'],
    ['ollama', '本地模型'],
    ['local', '本地模型'],
  ])('model kind %s reads %s', (kind, label) => {
    expect(modelKindLabel({ kind, baseUrl: '', model: '', apiKey: '', responseFormat: 'json_object' })).toBe(label);
  });
});

describe('graph root when Explore opens from the navigation', () => {
  const secret = entity('s', { privacy: 'SECRET' });
  const lone = entity('lone');
  const linked = entity('linked');
  const other = entity('other');
  const snap = snapshot({ entities: [secret, lone, linked, other], relations: [relation('r', 'linked', 'USES', 'other')] });

  it.each([
    ['the open detail wins', { detailId: 'other', graphRoot: 'lone' }, 'other'],
    ['a SECRET detail does not count', { detailId: 's', graphRoot: 'lone' }, 'lone'],
    ['else the root used last', { detailId: '', graphRoot: 'lone' }, 'lone'],
    ['else the first visible record with a relation', { detailId: '', graphRoot: '' }, 'linked'],
  ])('%s', (_name, selection, root) => {
    expect(chooseGraphRoot({ snapshot: snap, ...selection })).toBe(root);
  });

  it('falls back to the first visible record, then to none', () => {
    expect(chooseGraphRoot({ snapshot: snapshot({ entities: [secret, lone] }), detailId: '', graphRoot: '' })).toBe('lone');
    expect(chooseGraphRoot({ snapshot: snapshot({ entities: [secret] }), detailId: '', graphRoot: '' })).toBe('');
  });
});
