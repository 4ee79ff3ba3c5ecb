// The diagram tab's state: the schema loaded into tables and relations, card positions, zoom and pan,
// the search and hover, dragging a card or panning the stage, and SVG/PNG export through the save dialog.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { backendApi, pickSaveTarget, showToast, type ConnectionProfile } from './deps';
import {
  autoLayout,
  buildDiagram,
  diagramSvg,
  exportName,
  tableMatches,
  THEMES,
  type ErdRelation,
  type ErdTable,
  type Point,
  type Positions,
} from './erdModel';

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

export function useErdDiagram(connection: ConnectionProfile | undefined, database: string | undefined, theme: string) {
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

  return {
    loading,
    tables,
    relations,
    positions,
    setPositions,
    zoom,
    setZoom,
    pan,
    setPan,
    search,
    setSearch,
    hovered,
    setHovered,
    isPanning,
    dark,
    colours,
    onMove,
    onUp,
    startDrag,
    startPan,
    shown,
    exportSvg,
    exportPng,
  };
}
