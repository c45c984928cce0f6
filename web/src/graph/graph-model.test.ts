import { describe, expect, it } from 'vitest';
import { entity, relation, snapshot } from '../app/test-fixtures';
import { expand, graphSubset, groupTypes, layout, nodeCountHint, shownNodes, zoomIn, zoomOut } from './graph-model';

function star(count: number) {
  const root = entity('root');
  const others = Array.from({ length: count }, (_, i) => entity(`n${i}`));
  return snapshot({
    entities: [...others, root],
    relations: others.map((o, i) => relation(`r${i}`, 'root', 'USES', o.id)),
  });
}

function positions(count: number) {
  const snap = star(count);
  const subset = graphSubset(snap, ['root'], null);
  const shown = shownNodes(subset, 'root');
  return { shown, subset, at: layout(shown, 'root') };
}

const near = (value: number) => Math.round(value * 1000) / 1000;

describe('graph subset', () => {
  const snap = snapshot({
    entities: [entity('card'), entity('sub'), entity('mail'), entity('vault', { privacy: 'SECRET' }), entity('far'), entity('root')],
    relations: [
      relation('pay', 'sub', 'PAID_BY', 'card'),
      relation('bill', 'root', 'BILLED_FOR', 'sub'),
      relation('reg', 'root', 'REGISTERED_WITH', 'mail'),
      relation('store', 'root', 'STORED_IN', 'card'),
      relation('secret-end', 'root', 'USES', 'vault'),
      relation('secret-link', 'root', 'USES', 'far', { privacy: 'SECRET' }),
      relation('beyond', 'mail', 'USES', 'far'),
    ],
  });

  it('draws visible relations that touch an expanded record', () => {
    const subset = graphSubset(snap, ['root'], null);
    expect(subset.relations.map((r) => r.id)).toEqual(['bill', 'reg', 'store']);
    expect(subset.entities.map((e) => e.id)).toEqual(['card', 'sub', 'mail', 'root']);
  });

  it('a group keeps the expanded records but only its relation types', () => {
    const subset = graphSubset(snap, ['root', 'sub'], groupTypes('付款'));
    expect(subset.relations.map((r) => r.id)).toEqual(['pay', 'bill']);
    expect(subset.entities.map((e) => e.id)).toEqual(['card', 'sub', 'root']);
    for (const group of ['登录', '找回', '归属', '付款', '托管', '依赖', '部署']) {
      expect(graphSubset(snap, ['root'], groupTypes(group)).relations.map((r) => r.type)).not.toContain('STORED_IN');
    }
  });

  it('a root without relations shows only itself', () => {
    const subset = graphSubset(snapshot({ entities: [entity('alone')] }), ['alone'], null);
    expect(subset.entities.map((e) => e.id)).toEqual(['alone']);
    expect(nodeCountHint(shownNodes(subset, 'alone').length, subset.entities.length)).toBe('1 个相关记忆');
  });

  it('expanding an expanded record changes nothing', () => {
    const expanded = ['root', 'mail'];
    expect(expand(expanded, 'mail')).toBe(expanded);
    expect(expand(expanded, 'far')).toEqual(['root', 'mail', 'far']);
  });
});

describe('graph layout', () => {
  it('one other node stands at (760, 340), the root at (500, 340)', () => {
    const { at } = positions(1);
    expect(at.get('root')).toEqual({ x: 500, y: 340 });
    expect(at.get('n0')).toEqual({ x: 760, y: 340 });
  });

  it('four other nodes stand 90 degrees apart on the first ring', () => {
    const { at } = positions(4);
    expect([0, 1, 2, 3].map((i) => [near(at.get(`n${i}`)!.x), near(at.get(`n${i}`)!.y)])).toEqual([
      [760, 340],
      [500, 550],
      [240, 340],
      [500, 130],
    ]);
  });

  it('twenty-five others fill rings of 10, 10 and 5', () => {
    const { at, shown } = positions(25);
    expect(shown[0]!.id).toBe('root');
    const ring3 = [20, 21, 22, 23, 24].map((i) => at.get(`n${i}`)!);
    const expected = [0, 36, 72, 108, 144].map((deg) => {
      const a = (deg * Math.PI) / 180;
      return { x: near(500 + 620 * Math.cos(a)), y: near(340 + 490 * Math.sin(a)) };
    });
    expect(ring3.map((p) => ({ x: near(p.x), y: near(p.y) }))).toEqual(expected);
    expect(near(at.get('n10')!.x)).toBe(500 + 440);
  });

  it('a subset of 93 shows 80 nodes, and relations to hidden nodes have no ends', () => {
    const { shown, subset, at } = positions(92);
    expect(subset.entities).toHaveLength(93);
    expect(shown).toHaveLength(80);
    expect(nodeCountHint(shown.length, subset.entities.length)).toBe('显示 80 / 93 个节点');
    const drawable = subset.relations.filter((r) => at.has(r.sourceId) && at.has(r.targetId));
    expect(drawable).toHaveLength(79);
  });
});

describe('zoom', () => {
  it('stops at 0.3 after five steps out and at 2 after seven steps in', () => {
    let zoom = 1;
    for (let i = 0; i < 5; i += 1) zoom = zoomOut(zoom);
    expect(zoom).toBe(0.3);
    zoom = 1;
    for (let i = 0; i < 7; i += 1) zoom = zoomIn(zoom);
    expect(zoom).toBe(2);
    expect(zoomOut(zoomIn(1))).toBe(1);
  });
});
