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
import { autoLayout, zoomIn, zoomOut } from './erdModel';
import { ErdStage } from './ErdStage';
import { useErdDiagram } from './useErdDiagram';

export interface ErdViewerProps {
  connection?: ConnectionProfile;
  database?: string;
  theme?: string;
  onOpenTable?: (name: string) => void;
}

export default function ErdViewer({ connection, database, theme = 'light', onOpenTable }: ErdViewerProps) {
  const erd = useErdDiagram(connection, database, theme);

  const button = `flex items-center gap-1 rounded border px-2 py-1 text-xs ${erd.dark ? 'border-zinc-600' : 'border-zinc-300'}`;
  return (
    <div
      className="flex h-full flex-col"
      style={{ background: erd.colours.background, color: erd.colours.text }}
      onMouseMove={erd.onMove}
      onMouseUp={erd.onUp}
      onMouseLeave={erd.onUp}
      data-testid="erd-viewer"
    >
      <div className="flex flex-wrap items-center gap-2 border-b px-3 py-2" style={{ borderColor: erd.colours.border }}>
        <Table2 size={16} color="#8b5cf6" />
        <span className="text-sm font-semibold">Entity Relationship Diagram (ERD)</span>
        <span className="rounded bg-violet-500/20 px-2 text-xs" data-testid="erd-counts">
          {erd.tables.length} Tables • {erd.relations.length} Relations
        </span>
        <div
          className={`ml-2 flex items-center gap-1 rounded border px-2 ${erd.dark ? 'border-zinc-600' : 'border-zinc-300'}`}
        >
          <Search size={12} className="opacity-60" />
          <input
            className="bg-transparent py-1 text-xs outline-none"
            placeholder="Search table or column..."
            value={erd.search}
            onChange={(e) => erd.setSearch(e.target.value)}
          />
        </div>
        <div className="ml-auto flex items-center gap-1">
          <button
            type="button"
            className={button}
            aria-label="Zoom Out"
            title="Zoom Out"
            onClick={() => erd.setZoom(zoomOut)}
          >
            <ZoomOut size={12} />
          </button>
          <span className="w-10 text-center text-xs" data-testid="erd-zoom">
            {Math.round(erd.zoom * 100)}%
          </span>
          <button
            type="button"
            className={button}
            aria-label="Zoom In"
            title="Zoom In"
            onClick={() => erd.setZoom(zoomIn)}
          >
            <ZoomIn size={12} />
          </button>
          <button
            type="button"
            className={button}
            title="Reset Zoom & Pan"
            onClick={() => {
              erd.setZoom(1);
              erd.setPan({ x: 40, y: 40 });
            }}
          >
            <RotateCcw size={12} /> Reset
          </button>
          <button
            type="button"
            className={button}
            title="Auto Grid Layout"
            onClick={() => {
              erd.setPositions(autoLayout(erd.tables));
              erd.setZoom(0.85);
              erd.setPan({ x: 30, y: 30 });
            }}
          >
            <LayoutGrid size={12} /> Layout
          </button>
          <button
            type="button"
            className="flex items-center gap-1 rounded bg-blue-600 px-2 py-1 text-xs text-white"
            title="Export ERD to PNG Image"
            onClick={() => void erd.exportPng()}
          >
            <ImageIcon size={12} /> Export PNG
          </button>
          <button type="button" className={button} title="Export as SVG Vector" onClick={() => void erd.exportSvg()}>
            <Download size={12} /> SVG
          </button>
        </div>
      </div>
      <div
        className="relative min-h-0 flex-1 overflow-hidden"
        style={{ cursor: erd.isPanning ? 'grabbing' : 'grab' }}
        onMouseDown={erd.startPan}
        data-testid="erd-canvas"
      >
        {erd.loading ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 opacity-70">
            <Loader2 className="animate-spin" /> Analyzing database schema &amp; relationships...
          </div>
        ) : (
          <ErdStage
            tables={erd.tables}
            relations={erd.relations}
            positions={erd.positions}
            zoom={erd.zoom}
            pan={erd.pan}
            search={erd.search}
            hovered={erd.hovered}
            dark={erd.dark}
            line={erd.colours.line}
            shown={erd.shown}
            onGrab={erd.startDrag}
            onHover={erd.setHovered}
            onOpenTable={onOpenTable}
          />
        )}
      </div>
    </div>
  );
}
