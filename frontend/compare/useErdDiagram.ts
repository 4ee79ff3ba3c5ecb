// The diagram tab's concerns, one hook each: the schema loaded into tables, relations and card positions;
// zoom and pan with dragging a card or panning the stage; the search and hover. SVG/PNG export through the
// save dialog is a plain action.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type Dispatch,
  type MouseEvent as ReactMouseEvent,
  type SetStateAction,
} from 'react';
import { backendApi, pickSaveTarget, showToast, type ConnectionProfile } from './deps';
import {
  autoLayout,
  buildDiagram,
  exportName,
  tableMatches,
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

/** The database's tables and relations, read once per connection and database, laid out in a grid. */
export function useErdSchema(connection: ConnectionProfile | undefined, database: string | undefined) {
  const [loading, setLoading] = useState(true);
  const [tables, setTables] = useState<ErdTable[]>([]);
  const [relations, setRelations] = useState<ErdRelation[]>([]);
  const [positions, setPositions] = useState<Positions>({});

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

  return { loading, tables, relations, positions, setPositions };
}

/** Zoom and pan of the stage, and the pointer on it: dragging a card moves its position, dragging the stage pans. */
export function useErdViewport(positions: Positions, setPositions: Dispatch<SetStateAction<Positions>>) {
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState<Point>({ x: 40, y: 40 });
  const drag = useRef<{ table: string; grab: Point } | null>(null);
  const panning = useRef<Point | null>(null);
  const [isPanning, setIsPanning] = useState(false);
  const positionsRef = useRef(positions);
  useEffect(() => {
    positionsRef.current = positions;
  }, [positions]);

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

  return { zoom, setZoom, pan, setPan, isPanning, onMove, onUp, startDrag, startPan };
}

/** The search that dims the tables it does not match, and the table under the pointer. */
export function useErdFilter() {
  const [search, setSearch] = useState('');
  const [hovered, setHovered] = useState<string | null>(null);
  const shown = useCallback((t: ErdTable) => tableMatches(t, search), [search]);
  return { search, setSearch, hovered, setHovered, shown };
}

/** Saves the drawn diagram as SVG, or as a PNG over `background`, where the user picks. */
export async function exportDiagram(
  format: 'svg' | 'png',
  database: string | undefined,
  draw: () => string,
  background: string,
) {
  const target = await pickSaveTarget(
    exportName(database ?? 'database'),
    format,
    format === 'svg' ? 'image/svg+xml' : 'image/png',
  );
  if (!target) return;
  try {
    if (format === 'svg') await target.writeText(draw());
    else await target.writeBinary(await svgToPng(draw(), 2400, 1800, background));
    showToast(`ERD diagram exported as ${format.toUpperCase()}`, 'success');
  } catch (e) {
    showToast(e instanceof Error ? e.message : String(e), 'error');
  }
}
