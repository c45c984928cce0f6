// The relation graph's pure parts: which records and relations are drawn
// around the expanded records, the fixed ring layout, and the view's zoom.

import { isSecret, type Entity, type Relation, type Snapshot } from '../app/types';

export const MAX_NODES = 80;
export const ROOT_X = 500;
export const ROOT_Y = 340;
export const WORLD_WIDTH = 1800;
export const WORLD_HEIGHT = 1400;
export const NODE_WIDTH = 146;
export const NODE_MIN_HEIGHT = 67;
export const RING_SIZE = 10;
export const MIN_ZOOM = 0.3;
export const MAX_ZOOM = 2;
export const ZOOM_STEP = 0.15;

export interface RelationGroup {
  label: string;
  types: readonly string[];
}

/** Filter groups of the graph toolbar, in their order. */
export const RELATION_GROUPS: readonly RelationGroup[] = [
  { label: '登录', types: ['AUTHENTICATES_WITH', 'REGISTERED_WITH'] },
  { label: '找回', types: ['RECOVERS_WITH'] },
  { label: '归属', types: ['OWNS', 'OWNS_ADDRESS', 'MANAGES', 'MANAGED_BY', 'ISSUED_BY'] },
  { label: '付款', types: ['PAID_BY', 'BILLED_FOR'] },
  { label: '托管', types: ['HOSTED_ON', 'HOSTS', 'EXPOSED_AT'] },
  { label: '依赖', types: ['DEPENDS_ON', 'USES', 'CONNECTED_VIA'] },
  { label: '部署', types: ['SOURCE_IN', 'DEPLOYED_ON'] },
];

export function groupTypes(group: string): readonly string[] | null {
  if (group === '') return null;
  return RELATION_GROUPS.find((g) => g.label === group)?.types ?? null;
}

export interface Subset {
  entities: Entity[];
  relations: Relation[];
}

/** What the expanded records and the filter bring into the picture. */
export function graphSubset(snapshot: Snapshot, expanded: readonly string[], types: readonly string[] | null): Subset {
  const visible = new Set(snapshot.entities.filter((e) => !isSecret(e)).map((e) => e.id));
  const open = new Set(expanded);
  const relations = snapshot.relations.filter(
    (r) =>
      !isSecret(r) &&
      visible.has(r.sourceId) &&
      visible.has(r.targetId) &&
      (open.has(r.sourceId) || open.has(r.targetId)) &&
      (types === null || types.includes(r.type)),
  );
  const ends = new Set<string>();
  for (const r of relations) {
    ends.add(r.sourceId);
    ends.add(r.targetId);
  }
  const entities = snapshot.entities.filter(
    (e) => (open.has(e.id) && visible.has(e.id)) || ends.has(e.id),
  );
  return { entities, relations };
}

/** The root first (when it is in the subset), then the rest in stored order; at most 80. */
export function shownNodes(subset: Subset, rootId: string): Entity[] {
  const root = subset.entities.find((e) => e.id === rootId);
  const rest = subset.entities.filter((e) => e.id !== rootId);
  return (root ? [root, ...rest] : rest).slice(0, MAX_NODES);
}

export interface Point {
  x: number;
  y: number;
}

/** Positions of the shown nodes: the root in the centre, the others in rings of ten. */
export function layout(shown: readonly Entity[], rootId: string): Map<string, Point> {
  const positions = new Map<string, Point>();
  const count = shown.length;
  const divisor = Math.min(RING_SIZE, Math.max(1, count - 1));
  let k = 0;
  for (const entity of shown) {
    if (entity.id === rootId) {
      positions.set(entity.id, { x: ROOT_X, y: ROOT_Y });
      continue;
    }
    const ring = Math.floor(k / RING_SIZE);
    const angle = (2 * Math.PI * (k % RING_SIZE)) / divisor;
    positions.set(entity.id, {
      x: ROOT_X + (260 + 180 * ring) * Math.cos(angle),
      y: ROOT_Y + (210 + 140 * ring) * Math.sin(angle),
    });
    k += 1;
  }
  return positions;
}

export function nodeCountHint(shownCount: number, subsetCount: number): string {
  return subsetCount > MAX_NODES ? `显示 ${shownCount} / ${subsetCount} 个节点` : `${subsetCount} 个相关记忆`;
}

/** Rounds away the float noise that repeated ±0.15 steps leave behind. */
function tidy(zoom: number): number {
  return Math.round(zoom * 1000) / 1000;
}

export function zoomOut(zoom: number): number {
  return Math.max(MIN_ZOOM, tidy(zoom - ZOOM_STEP));
}

export function zoomIn(zoom: number): number {
  return Math.min(MAX_ZOOM, tidy(zoom + ZOOM_STEP));
}

export function expand(expanded: readonly string[], id: string): readonly string[] {
  return expanded.includes(id) ? expanded : [...expanded, id];
}
