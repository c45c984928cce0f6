// The Explore page: the records around a root drawn as nodes and arrows,
// with a relation filter, step-by-step expansion, pan and zoom.

import { useMemo, useRef, useState, type PointerEvent } from 'react';
import { ChoiceSelect, type Choice } from '../app/ChoiceSelect';
import { perSnapshot, visibleEntities, visibleEntityById } from '../app/per-snapshot';
import { usePageStore, useShell } from '../app/use-shell';
import type { Snapshot } from '../app/types';
import { categoryLabel, relationLabel } from '../labels/labels';
import {
  expand,
  graphSubset,
  groupTypes,
  layout,
  NODE_MIN_HEIGHT,
  NODE_WIDTH,
  nodeCountHint,
  RELATION_GROUPS,
  ROOT_X,
  ROOT_Y,
  shownNodes,
  WORLD_HEIGHT,
  WORLD_WIDTH,
  zoomIn,
  zoomOut,
} from './graph-model';
import { graphStore } from './graph-store';

const LINE_WIDTH = 1.5;

interface Drag {
  pointerId: number;
  startX: number;
  startY: number;
  panX: number;
  panY: number;
}

function Graph({ snapshot, rootId, filter }: { snapshot: Snapshot; rootId: string; filter: string }) {
  const [, shell] = useShell();
  const [, graph] = usePageStore(graphStore);
  const [expanded, setExpanded] = useState<readonly string[]>([rootId]);
  const [picked, setPicked] = useState(rootId);
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const drag = useRef<Drag | null>(null);

  const subset = useMemo(() => graphSubset(snapshot, expanded, groupTypes(filter)), [snapshot, expanded, filter]);
  const shown = useMemo(() => shownNodes(subset, rootId), [subset, rootId]);
  const positions = useMemo(() => layout(shown, rootId), [shown, rootId]);
  const pickedEntity = visibleEntityById(snapshot, picked);

  const startDrag = (event: PointerEvent<HTMLDivElement>) => {
    if ((event.target as Element).closest('button')) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, panX: pan.x, panY: pan.y };
  };
  const moveDrag = (event: PointerEvent<HTMLDivElement>) => {
    const active = drag.current;
    if (!active || active.pointerId !== event.pointerId) return;
    setPan({ x: active.panX + event.clientX - active.startX, y: active.panY + event.clientY - active.startY });
  };
  const endDrag = () => {
    drag.current = null;
  };

  return (
    <>
      <div className="graph-toolbar">
        <label>
          <span>关系筛选</span>
          <select value={filter} onChange={(e) => graph.set({ graphFilter: e.target.value })}>
            <option value="">全部关系</option>
            {RELATION_GROUPS.map((group) => (
              <option key={group.label} value={group.label}>
                {group.label}
              </option>
            ))}
          </select>
        </label>
        <span className="spacer" />
        <button type="button" aria-label="缩小" onClick={() => setZoom(zoomOut(zoom))}>
          −
        </button>
        <button
          type="button"
          aria-label="重置画布"
          onClick={() => {
            setZoom(1);
            setPan({ x: 0, y: 0 });
          }}
        >
          重置
        </button>
        <button type="button" aria-label="放大" onClick={() => setZoom(zoomIn(zoom))}>
          ＋
        </button>
      </div>
      <div
        className="graph-canvas"
        role="group"
        aria-label="关系探索画布，可以拖动画布或点击节点"
        onPointerDown={startDrag}
        onPointerMove={moveDrag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onLostPointerCapture={endDrag}
      >
        <div
          className="graph-world"
          style={{
            width: WORLD_WIDTH,
            height: WORLD_HEIGHT,
            transformOrigin: `${ROOT_X}px ${ROOT_Y}px`,
            transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})`,
          }}
        >
          <svg className="graph-lines" width={WORLD_WIDTH} height={WORLD_HEIGHT} aria-hidden="true">
            <defs>
              <marker
                id="graph-arrow"
                viewBox="0 0 9 8"
                markerWidth="9"
                markerHeight="8"
                refX="20"
                refY="4"
                orient="auto"
                markerUnits="strokeWidth"
              >
                <path d="M0,0 L9,4 L0,8 z" />
              </marker>
            </defs>
            {subset.relations.map((relation) => {
              const from = positions.get(relation.sourceId);
              const to = positions.get(relation.targetId);
              if (!from || !to) return null;
              return (
                <g key={relation.id} className="graph-edge">
                  <line
                    x1={from.x}
                    y1={from.y}
                    x2={to.x}
                    y2={to.y}
                    strokeWidth={LINE_WIDTH}
                    markerEnd="url(#graph-arrow)"
                  />
                  <text x={(from.x + to.x) / 2} y={(from.y + to.y) / 2 - 12} textAnchor="middle" fontSize="10">
                    {relationLabel(relation.type)}
                  </text>
                </g>
              );
            })}
          </svg>
          {shown.map((entity) => {
            const at = positions.get(entity.id);
            if (!at) return null;
            const classes = ['graph-node'];
            if (entity.id === rootId) classes.push('root');
            if (entity.id === picked) classes.push('picked');
            return (
              <button
                key={entity.id}
                type="button"
                className={classes.join(' ')}
                aria-pressed={entity.id === picked}
                style={{ left: at.x - NODE_WIDTH / 2, top: at.y - NODE_MIN_HEIGHT / 2, width: NODE_WIDTH, minHeight: NODE_MIN_HEIGHT }}
                onClick={() => setPicked(entity.id)}
              >
                <span className="node-type">{categoryLabel(entity.category)}</span>
                <span className="node-name" title={entity.name}>
                  {entity.name}
                </span>
              </button>
            );
          })}
        </div>
        <p className="graph-hint">{nodeCountHint(shown.length, subset.entities.length)}</p>
      </div>
      <div className="graph-picked">
        <span className="picked-name" title={pickedEntity?.name}>
          {pickedEntity ? pickedEntity.name : '选择一个记忆'}
        </span>
        <button type="button" disabled={!pickedEntity} onClick={() => setExpanded(expand(expanded, picked))}>
          展开关联
        </button>
        <button type="button" disabled={!pickedEntity} onClick={() => shell.openMemoryDetail(picked)}>
          打开详情
        </button>
      </div>
    </>
  );
}

/** The choices of "从这里开始": none, then every visible record by name; built once per snapshot. */
const rootChoices = perSnapshot((snapshot): readonly Choice[] => [
  { value: '', label: '选择一个记忆' },
  ...visibleEntities(snapshot).map((entity) => ({ value: entity.id, label: entity.name })),
]);

export function GraphPage() {
  const [state, shell] = useShell();
  const [{ graphFilter }] = usePageStore(graphStore);
  const snapshot = state.snapshot;
  const root = visibleEntityById(snapshot, state.graphRoot);
  return (
    <div className="graph-page">
      <div className="detail-bar">
        <button type="button" className="link" onClick={() => shell.openMemoryDetail(root ? root.id : '')}>
          ← 返回记忆详情
        </button>
      </div>
      <header className="page-head">
        <h1>关系图</h1>
        <label>
          <span>从这里开始</span>
          <ChoiceSelect
            lateFill
            value={root ? root.id : ''}
            choices={rootChoices(snapshot)}
            onChange={(graphRoot) => shell.set({ graphRoot })}
          />
        </label>
      </header>
      {root ? (
        <Graph key={root.id} snapshot={snapshot} rootId={root.id} filter={graphFilter} />
      ) : (
        <p className="empty notice">选择一个记忆</p>
      )}
    </div>
  );
}
