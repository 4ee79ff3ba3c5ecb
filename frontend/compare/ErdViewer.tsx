// The diagram tab: one card per table, one curve per foreign key, with search, drag, pan, zoom, a grid
// layout and SVG/PNG export through the save dialog.
import { memo, useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import {
  Download,
  Image as ImageIcon,
  Key,
  LayoutGrid,
  Link2,
  Loader2,
  RotateCcw,
  Search,
  Table2,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { backendApi, pickSaveTarget, showToast, type ConnectionProfile } from './deps';
import {
  autoLayout,
  BODY_MAX,
  buildDiagram,
  CARD_WIDTH,
  diagramSvg,
  exportName,
  nameMatches,
  relationPath,
  STAGE_HEIGHT,
  STAGE_WIDTH,
  tableMatches,
  THEMES,
  zoomIn,
  zoomOut,
  type ErdRelation,
  type ErdTable,
  type Point,
  type Positions,
} from './erdModel';

export interface ErdViewerProps {
  connection?: ConnectionProfile;
  database?: string;
  theme?: string;
  onOpenTable?: (name: string) => void;
}

/** Draws an SVG text onto a canvas of the given size over the background and returns PNG bytes. */
export async function svgToPng(svg: string, width: number, height: number, background: string): Promise<Uint8Array> {
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  try {
    const img = new Image();
    await new Promise<void>((resolve, reject) => {
      img.onload = () => resolve();
      img.onerror = () => reject(new Error('The diagram picture could not be drawn'));
      img.src = url;
    });
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('No drawing context');
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, width, height);
    ctx.drawImage(img, 0, 0, width, height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('The PNG could not be encoded');
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    URL.revokeObjectURL(url);
  }
}

export default function ErdViewer({ connection, database, theme = 'light', onOpenTable }: ErdViewerProps) {
  const [loading, setLoading] = useState(true);
  const [tables, setTables] = useState<ErdTable[]>([]);
  const [relations, setRelations] = useState<ErdRelation[]>([]);
  const [positions, setPositions] = useState<Positions>({});
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState<Point>({ x: 40, y: 40 });
  const [search, setSearch] = useState('');
  const [hovered, setHovered] = useState<string | null>(null);
  const drag = useRef<{ table: string; grab: Point } | null>(null);
  const panning = useRef<Point | null>(null);
  const [isPanning, setIsPanning] = useState(false);
  const positionsRef = useRef(positions);
  useEffect(() => {
    positionsRef.current = positions;
  }, [positions]);
  const dark = theme === 'dark';
  const colours = THEMES[dark ? 'dark' : 'light'];

  useEffect(() => {
    if (!connection || !database) return;
    let live = true;
    setLoading(true);
    backendApi
      .getDatabaseFullSchema(connection, database)
      .then((res) => {
        if (!live || !res?.success || !res.tables) return;
        const model = buildDiagram(res);
        setTables(model.tables);
        setRelations(model.relations);
        setPositions(autoLayout(model.tables));
      })
      .catch(
        (e: unknown) =>
          live && showToast(`Failed to load database schema: ${e instanceof Error ? e.message : String(e)}`, 'error'),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [connection, database]);

  const onMove = (e: ReactMouseEvent) => {
    if (drag.current) {
      const { table, grab } = drag.current;
      const x = Math.max(0, e.clientX / zoom - grab.x);
      const y = Math.max(0, e.clientY / zoom - grab.y);
      setPositions((p) => ({ ...p, [table]: { x, y } }));
    } else if (panning.current) {
      setPan({ x: e.clientX - panning.current.x, y: e.clientY - panning.current.y });
    }
  };
  const onUp = () => {
    drag.current = null;
    panning.current = null;
    setIsPanning(false);
  };
  const startDrag = useCallback(
    (table: string, e: ReactMouseEvent) => {
      if (e.button !== 0) return;
      e.stopPropagation();
      const at = positionsRef.current[table] ?? { x: 0, y: 0 };
      drag.current = { table, grab: { x: e.clientX / zoom - at.x, y: e.clientY / zoom - at.y } };
    },
    [zoom],
  );
  const startPan = (e: ReactMouseEvent) => {
    if (e.button !== 0) return;
    panning.current = { x: e.clientX - pan.x, y: e.clientY - pan.y };
    setIsPanning(true);
  };

  const shown = useCallback((t: ErdTable) => tableMatches(t, search), [search]);

  const exportSvg = async () => {
    const target = await pickSaveTarget(exportName(database ?? 'database'), 'svg', 'image/svg+xml');
    if (!target) return;
    try {
      await target.writeText(diagramSvg(tables, relations, positions, shown, dark ? 'dark' : 'light'));
      showToast('ERD diagram exported as SVG', 'success');
    } catch (e) {
      showToast(e instanceof Error ? e.message : String(e), 'error');
    }
  };
  const exportPng = async () => {
    const target = await pickSaveTarget(exportName(database ?? 'database'), 'png', 'image/png');
    if (!target) return;
    try {
      const svg = diagramSvg(tables, relations, positions, shown, dark ? 'dark' : 'light');
      await target.writeBinary(await svgToPng(svg, 2400, 1800, colours.background));
      showToast('ERD diagram exported as PNG', 'success');
    } catch (e) {
      showToast(e instanceof Error ? e.message : String(e), 'error');
    }
  };

  const button = `flex items-center gap-1 rounded border px-2 py-1 text-xs ${dark ? 'border-zinc-600' : 'border-zinc-300'}`;
  return (
    <div
      className="flex h-full flex-col"
      style={{ background: colours.background, color: colours.text }}
      onMouseMove={onMove}
      onMouseUp={onUp}
      onMouseLeave={onUp}
      data-testid="erd-viewer"
    >
      <div className="flex flex-wrap items-center gap-2 border-b px-3 py-2" style={{ borderColor: colours.border }}>
        <Table2 size={16} color="#8b5cf6" />
        <span className="text-sm font-semibold">Entity Relationship Diagram (ERD)</span>
        <span className="rounded bg-violet-500/20 px-2 text-xs" data-testid="erd-counts">
          {tables.length} Tables • {relations.length} Relations
        </span>
        <div
          className={`ml-2 flex items-center gap-1 rounded border px-2 ${dark ? 'border-zinc-600' : 'border-zinc-300'}`}
        >
          <Search size={12} className="opacity-60" />
          <input
            className="bg-transparent py-1 text-xs outline-none"
            placeholder="Search table or column..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <div className="ml-auto flex items-center gap-1">
          <button
            type="button"
            className={button}
            aria-label="Zoom Out"
            title="Zoom Out"
            onClick={() => setZoom(zoomOut)}
          >
            <ZoomOut size={12} />
          </button>
          <span className="w-10 text-center text-xs" data-testid="erd-zoom">
            {Math.round(zoom * 100)}%
          </span>
          <button type="button" className={button} aria-label="Zoom In" title="Zoom In" onClick={() => setZoom(zoomIn)}>
            <ZoomIn size={12} />
          </button>
          <button
            type="button"
            className={button}
            title="Reset Zoom & Pan"
            onClick={() => {
              setZoom(1);
              setPan({ x: 40, y: 40 });
            }}
          >
            <RotateCcw size={12} /> Reset
          </button>
          <button
            type="button"
            className={button}
            title="Auto Grid Layout"
            onClick={() => {
              setPositions(autoLayout(tables));
              setZoom(0.85);
              setPan({ x: 30, y: 30 });
            }}
          >
            <LayoutGrid size={12} /> Layout
          </button>
          <button
            type="button"
            className="flex items-center gap-1 rounded bg-blue-600 px-2 py-1 text-xs text-white"
            title="Export ERD to PNG Image"
            onClick={() => void exportPng()}
          >
            <ImageIcon size={12} /> Export PNG
          </button>
          <button type="button" className={button} title="Export as SVG Vector" onClick={() => void exportSvg()}>
            <Download size={12} /> SVG
          </button>
        </div>
      </div>
      <div
        className="relative min-h-0 flex-1 overflow-hidden"
        style={{ cursor: isPanning ? 'grabbing' : 'grab' }}
        onMouseDown={startPan}
        data-testid="erd-canvas"
      >
        {loading ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 opacity-70">
            <Loader2 className="animate-spin" /> Analyzing database schema &amp; relationships...
          </div>
        ) : (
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
            <RelationLayer relations={relations} positions={positions} hovered={hovered} line={colours.line} />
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
                    onGrab={startDrag}
                    onHover={setHovered}
                    onOpen={onOpenTable}
                  />
                ),
            )}
          </div>
        )}
      </div>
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
