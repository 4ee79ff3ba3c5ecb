// The diagram's stage: table cards and the foreign-key curves between them, moved by the pan and scaled
// by the zoom. Cards and curves are memoised so a drag redraws only what moved.
import { memo, type MouseEvent as ReactMouseEvent } from 'react';
import { Key, Link2, Table2 } from 'lucide-react';
import {
  BODY_MAX,
  CARD_WIDTH,
  nameMatches,
  relationPath,
  STAGE_HEIGHT,
  STAGE_WIDTH,
  THEMES,
  type ErdRelation,
  type ErdTable,
  type Point,
  type Positions,
} from './erdModel';

export interface ErdStageProps {
  tables: ErdTable[];
  relations: ErdRelation[];
  positions: Positions;
  zoom: number;
  pan: Point;
  search: string;
  hovered: string | null;
  dark: boolean;
  line: string;
  shown: (t: ErdTable) => boolean;
  onGrab: (name: string, e: ReactMouseEvent) => void;
  onHover: (name: string | null) => void;
  onOpenTable?: (name: string) => void;
}

export function ErdStage({
  tables,
  relations,
  positions,
  zoom,
  pan,
  search,
  hovered,
  dark,
  line,
  shown,
  onGrab,
  onHover,
  onOpenTable,
}: ErdStageProps) {
  return (
    <div
      data-testid="erd-stage"
      style={{
        position: 'absolute',
        left: 0,
        top: 0,
        width: STAGE_WIDTH,
        height: STAGE_HEIGHT,
        transformOrigin: '0 0',
        transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})`,
      }}
    >
      <RelationLayer relations={relations} positions={positions} hovered={hovered} line={line} />
      {tables.map(
        (t) =>
          shown(t) &&
          positions[t.name] && (
            <TableCard
              key={t.name}
              table={t}
              at={positions[t.name]}
              hovered={hovered === t.name}
              accent={nameMatches(t, search)}
              dark={dark}
              onGrab={onGrab}
              onHover={onHover}
              onOpen={onOpenTable}
            />
          ),
      )}
    </div>
  );
}

const RelationLayer = memo(function RelationLayer({
  relations,
  positions,
  hovered,
  line,
}: {
  relations: ErdRelation[];
  positions: Positions;
  hovered: string | null;
  line: string;
}) {
  return (
    <svg
      width={STAGE_WIDTH}
      height={STAGE_HEIGHT}
      style={{ position: 'absolute', left: 0, top: 0, pointerEvents: 'none' }}
    >
      <defs>
        {(
          [
            ['erd-arrow', '#3b82f6'],
            ['erd-arrow-default', line],
          ] as const
        ).map(([id, fill]) => (
          <marker
            key={id}
            id={id}
            viewBox="0 0 10 10"
            refX={6}
            refY={5}
            markerWidth={6}
            markerHeight={6}
            orient="auto-start-reverse"
          >
            <path d="M 0 1 L 8 5 L 0 9 z" fill={fill} />
          </marker>
        ))}
      </defs>
      {relations.map((r, i) => {
        const f = positions[r.fromTable];
        const t = positions[r.toTable];
        if (!f || !t) return null;
        const lit = hovered !== null && (hovered === r.fromTable || hovered === r.toTable);
        return <Curve key={`${r.constraintName}:${i}`} from={f} to={t} lit={lit} dim={hovered !== null} line={line} />;
      })}
    </svg>
  );
});

// One curve; redrawn only when one of its ends moves or its highlight changes (a drag moves few curves).
const Curve = memo(function Curve({
  from,
  to,
  lit,
  dim,
  line,
}: {
  from: Point;
  to: Point;
  lit: boolean;
  dim: boolean;
  line: string;
}) {
  const d = relationPath(from, to);
  return lit ? (
    <path d={d} fill="none" stroke="#3b82f6" strokeWidth={2.5} markerEnd="url(#erd-arrow)" />
  ) : (
    <path
      d={d}
      fill="none"
      stroke={line}
      strokeWidth={1.5}
      strokeDasharray="4 3"
      opacity={dim ? 0.25 : 0.8}
      markerEnd="url(#erd-arrow-default)"
    />
  );
});

const TableCard = memo(function TableCard({
  table,
  at,
  hovered,
  accent,
  dark,
  onGrab,
  onHover,
  onOpen,
}: {
  table: ErdTable;
  at: Point;
  hovered: boolean;
  accent: boolean;
  dark: boolean;
  onGrab: (name: string, e: ReactMouseEvent) => void;
  onHover: (name: string | null) => void;
  onOpen?: (name: string) => void;
}) {
  const c = THEMES[dark ? 'dark' : 'light'];
  const border = hovered || accent ? '#3b82f6' : c.border;
  return (
    <div
      data-testid="erd-card"
      data-table={table.name}
      onMouseEnter={() => onHover(table.name)}
      onMouseLeave={() => onHover(null)}
      onMouseDown={(e) => e.stopPropagation()}
      style={{
        position: 'absolute',
        left: at.x,
        top: at.y,
        width: CARD_WIDTH,
        borderRadius: 8,
        border: `1px solid ${border}`,
        background: c.card,
        // Cards off screen skip layout and painting.
        contentVisibility: 'auto',
        containIntrinsicSize: `${CARD_WIDTH}px ${42 + Math.min(BODY_MAX, 24 * table.columns.length)}px`,
        zIndex: hovered ? 10 : 1,
        boxShadow: hovered ? '0 10px 25px rgba(0,0,0,0.35), 0 0 0 2px #3b82f6' : '0 1px 3px rgba(0,0,0,0.15)',
      }}
    >
      <div
        className="flex items-center gap-2 px-3"
        style={{ height: 42, cursor: 'move', background: c.header, borderRadius: '8px 8px 0 0' }}
        title="Drag to move • Double-click to open data"
        data-testid="erd-card-header"
        onMouseDown={(e) => onGrab(table.name, e)}
        onDoubleClick={() => onOpen?.(table.name)}
      >
        <Table2 size={14} color="#8b5cf6" />
        <span className="min-w-0 flex-1 truncate text-sm font-bold">{table.name}</span>
        <span className="rounded px-1.5 text-[10px]" style={{ background: dark ? '#3f3f46' : '#e4e4e7' }}>
          {table.columns.length}
        </span>
      </div>
      <div style={{ maxHeight: BODY_MAX, overflowY: 'auto' }}>
        {table.columns.map((col) => (
          <div key={col.name} className="flex items-center gap-2 px-3 text-xs" style={{ height: 24 }}>
            <span style={{ width: 14, display: 'inline-flex' }}>
              {col.isPrimaryKey ? (
                <Key size={12} color="#eab308" />
              ) : col.isForeignKey ? (
                <Link2 size={12} color="#3b82f6" />
              ) : null}
            </span>
            <span
              className="min-w-0 flex-1 truncate"
              style={col.isPrimaryKey ? { fontWeight: 700, color: c.key } : undefined}
            >
              {col.name}
            </span>
            <span className="text-[10px]" style={{ color: c.muted }}>
              {col.type.toLowerCase()}
            </span>
          </div>
        ))}
      </div>
    </div>
  );
});
