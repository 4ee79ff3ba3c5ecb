import { useEffect, useRef, useState } from 'react';
import { backendApi, DialogFrame, DialogCloseButton, type NavicatMigrationResult } from './deps';
import type { ConnectionProfile } from './types';

export interface NavicatMigrationDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onImportSuccess: (connections: ConnectionProfile[]) => void;
}

export const NAVICAT_CLOSE_DELAY_MS = 1200;

type MigrationReply = NavicatMigrationResult & { warnings?: string[] };

export function NavicatMigrationDialog(props: NavicatMigrationDialogProps) {
  if (!props.isOpen) return null;
  return <NavicatMigrationBody {...props} />;
}

function NavicatMigrationBody({ onClose, onImportSuccess }: NavicatMigrationDialogProps) {
  const [content, setContent] = useState('');
  const [fileName, setFileName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState<MigrationReply | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The imported list waits here until it is handed over: after the short pause, or at once when the
  // dialog is closed or goes away earlier, so the connection list is refreshed either way.
  const pending = useRef<ConnectionProfile[] | null>(null);
  const handOver = useRef(() => {});
  handOver.current = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    const list = pending.current;
    pending.current = null;
    if (list) onImportSuccess(list);
  };
  const close = () => {
    handOver.current();
    onClose();
  };

  useEffect(() => () => handOver.current(), []);

  const submit = async () => {
    if (content.trim() === '') {
      setError('Mohon upload file .ncx atau paste data koneksi Navicat.');
      return;
    }
    setBusy(true);
    setError('');
    setResult(null);
    try {
      const reply = (await backendApi.migrateNavicat(content)) as MigrationReply | null;
      if (reply && reply.success) {
        setResult(reply);
        pending.current = Array.isArray(reply.connections) ? reply.connections : [];
        closeTimer.current = setTimeout(close, NAVICAT_CLOSE_DELAY_MS);
      } else {
        setError(reply?.error || 'Gagal memigrasi koneksi Navicat.');
      }
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame bare title="Migrasi Koneksi dari Navicat (.ncx)" onClose={close} style={{ width: 560 }}>
      <div className="dialog-header flex items-center">
        <span className="dialog-title flex-1">Migrasi Koneksi dari Navicat (.ncx)</span>
        <DialogCloseButton onClick={close} size={16} />
      </div>
      <div className="dialog-body flex flex-col gap-3">
        <p className="rounded-md p-2 text-[12px]" style={{ background: 'var(--blue-bg)' }}>
          💡 <b>Cara export dari Navicat:</b> Buka Navicat → Klik menu <b>File → Export Connections...</b> → Simpan file
          berekstensi <code>.ncx</code>, lalu upload di bawah ini. Password akan otomatis didekripsi.
        </p>
        <button
          type="button"
          className="flex flex-col items-center gap-1 rounded-md p-5"
          style={{ border: '2px dashed var(--border)' }}
          onClick={() => fileInput.current?.click()}
        >
          <span className="text-[13px] font-medium">{fileName || 'Klik untuk memilih file .ncx Navicat'}</span>
          <span className="text-[11px]" style={{ color: 'var(--text-muted)' }}>
            Mendukung format Navicat 11, 12, 15, 16, 17
          </span>
        </button>
        <input
          ref={fileInput}
          type="file"
          accept=".ncx,.json,.xml"
          hidden
          data-testid="navicat-file-input"
          onChange={async (e) => {
            const file = e.target.files?.[0];
            e.target.value = '';
            if (!file) return;
            setFileName(file.name);
            setError('');
            setContent(await file.text());
          }}
        />
        <label className="form-label" htmlFor="navicat-text">
          Atau Paste isi teks XML / JSON Navicat di sini:
        </label>
        <textarea
          id="navicat-text"
          className="form-input w-full font-mono"
          rows={4}
          placeholder="<Connections><Connection ConnectionName=... />...</Connections>"
          value={content}
          onChange={(e) => setContent(e.target.value)}
        />
        {error && (
          <div
            role="alert"
            className="rounded-md px-3 py-2 text-[12px]"
            style={{ whiteSpace: 'pre-wrap', color: 'var(--red)', border: '1px solid var(--red)' }}
          >
            {error}
          </div>
        )}
        {result && (
          <div
            role="status"
            className="rounded-md px-3 py-2 text-[12px]"
            style={{ color: 'var(--green)', border: '1px solid var(--green)' }}
          >
            Berhasil mengimpor {result.importedCount ?? 0} koneksi Navicat!
            {(result.warnings ?? []).map((w) => (
              <span key={w} className="block" style={{ color: 'var(--text-muted)' }}>
                {w}
              </span>
            ))}
          </div>
        )}
      </div>
      <div className="dialog-footer flex justify-end gap-2">
        <button type="button" className="btn-secondary" onClick={close}>
          Batal
        </button>
        <button
          type="button"
          className="btn-primary"
          disabled={busy || content.trim() === ''}
          onClick={() => void submit()}
        >
          {busy ? 'Memproses...' : 'Import ke ZorvaSQL'}
        </button>
      </div>
    </DialogFrame>
  );
}
