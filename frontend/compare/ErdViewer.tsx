// The diagram tab: one card per table, one curve per foreign key, with search, drag, pan, zoom, a grid
// layout and SVG/PNG export through the save dialog.
import {
  Download,
  Image as ImageIcon,
  LayoutGrid,
  Loader2,
  RotateCcw,
  Search,
  Table2,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import type { ConnectionProfile } from './deps';
import { autoLayout, diagramSvg, THEMES, zoomIn, zoomOut } from './erdModel';
import { ErdStage } from './ErdStage';
import { exportDiagram, useErdFilter, useErdSchema, useErdViewport } from './useErdDiagram';

export interface ErdViewerProps {
  connection?: ConnectionProfile;
  database?: string;
  theme?: string;
  onOpenTable?: (name: string) => void;
}

export default function ErdViewer({ connection, database, theme = 'light', onOpenTable }: ErdViewerProps) {
  const schema = useErdSchema(connection, database);
  const view = useErdViewport(schema.positions, schema.setPositions);
  const filter = useErdFilter();
  const dark = theme === 'dark';
  const colours = THEMES[dark ? 'dark' : 'light'];
  const draw = () =>
    diagramSvg(schema.tables, schema.relations, schema.positions, filter.shown, dark ? 'dark' : 'light');

  const button = `flex items-center gap-1 rounded border px-2 py-1 text-xs ${dark ? 'border-zinc-600' : 'border-zinc-300'}`;
  return (
    <div
      className="flex h-full flex-col"
      style={{ background: colours.background, color: colours.text }}
      onMouseMove={view.onMove}
      onMouseUp={view.onUp}
      onMouseLeave={view.onUp}
      data-testid="erd-viewer"
    >
      <div className="flex flex-wrap items-center gap-2 border-b px-3 py-2" style={{ borderColor: colours.border }}>
        <Table2 size={16} color="#8b5cf6" />
        <span className="text-sm font-semibold">Entity Relationship Diagram (ERD)</span>
        <span className="rounded bg-violet-500/20 px-2 text-xs" data-testid="erd-counts">
          {schema.tables.length} Tables • {schema.relations.length} Relations
        </span>
        <div
          className={`ml-2 flex items-center gap-1 rounded border px-2 ${dark ? 'border-zinc-600' : 'border-zinc-300'}`}
        >
          <Search size={12} className="opacity-60" />
          <input
            className="bg-transparent py-1 text-xs outline-none"
            placeholder="Search table or column..."
            value={filter.search}
            onChange={(e) => filter.setSearch(e.target.value)}
          />
        </div>
        <div className="ml-auto flex items-center gap-1">
          <button
            type="button"
            className={button}
            aria-label="Zoom Out"
            title="Zoom Out"
            onClick={() => view.setZoom(zoomOut)}
          >
            <ZoomOut size={12} />
          </button>
          <span className="w-10 text-center text-xs" data-testid="erd-zoom">
            {Math.round(view.zoom * 100)}%
          </span>
          <button
            type="button"
            className={button}
            aria-label="Zoom In"
            title="Zoom In"
            onClick={() => view.setZoom(zoomIn)}
          >
            <ZoomIn size={12} />
          </button>
          <button
            type="button"
            className={button}
            title="Reset Zoom & Pan"
            onClick={() => {
              view.setZoom(1);
              view.setPan({ x: 40, y: 40 });
            }}
          >
            <RotateCcw size={12} /> Reset
          </button>
          <button
            type="button"
            className={button}
            title="Auto Grid Layout"
            onClick={() => {
              schema.setPositions(autoLayout(schema.tables));
              view.setZoom(0.85);
              view.setPan({ x: 30, y: 30 });
            }}
          >
            <LayoutGrid size={12} /> Layout
          </button>
          <button
            type="button"
            className="flex items-center gap-1 rounded bg-blue-600 px-2 py-1 text-xs text-white"
            title="Export ERD to PNG Image"
            onClick={() => void exportDiagram('png', database, draw, colours.background)}
          >
            <ImageIcon size={12} /> Export PNG
          </button>
          <button
            type="button"
            className={button}
            title="Export as SVG Vector"
            onClick={() => void exportDiagram('svg', database, draw, colours.background)}
          >
            <Download size={12} /> SVG
          </button>
        </div>
      </div>
      <div
        className="relative min-h-0 flex-1 overflow-hidden"
        style={{ cursor: view.isPanning ? 'grabbing' : 'grab' }}
        onMouseDown={view.startPan}
        data-testid="erd-canvas"
      >
        {schema.loading ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 opacity-70">
            <Loader2 className="animate-spin" /> Analyzing database schema &amp; relationships...
          </div>
        ) : (
          <ErdStage
            tables={schema.tables}
            relations={schema.relations}
            positions={schema.positions}
            zoom={view.zoom}
            pan={view.pan}
            search={filter.search}
            hovered={filter.hovered}
            dark={dark}
            line={colours.line}
            shown={filter.shown}
            onGrab={view.startDrag}
            onHover={filter.setHovered}
            onOpenTable={onOpenTable}
          />
        )}
      </div>
    </div>
  );
}
