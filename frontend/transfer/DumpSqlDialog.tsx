// Dumps a database, or one table of it, to an SQL file as a background job, with a live log.
import { useState } from 'react';
import { backendApi, pickSaveTarget, type SaveTarget, type ConnectionProfile, type JobFileResult } from './deps';
import { Check, EncodingSelect, FooterButton, JobDialogWindow, LogView, Row, type DialogTab } from './JobDialogWindow';
import { defaultDumpFileName } from './transferText';
import { useJobRun } from './useJobRun';
import { hasJobFile, jobFileData } from './jobFile';

export interface DumpSqlDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connection: ConnectionProfile | null;
  database: string;
  table?: string;
  initialWithData?: boolean;
}

export default function DumpSqlDialog(props: DumpSqlDialogProps) {
  if (!props.isOpen || !props.connection) return null;
  return <DumpSqlBody {...props} connection={props.connection} />;
}

function DumpSqlBody({
  onClose,
  connection,
  database,
  table,
  initialWithData = true,
}: DumpSqlDialogProps & { connection: ConnectionProfile }) {
  const [tab, setTab] = useState<DialogTab>('general');
  const [withData, setWithData] = useState(initialWithData);
  const [fileName, setFileName] = useState(() => defaultDumpFileName(database, table, initialWithData));
  const [target, setTarget] = useState<SaveTarget | null>(null);
  const [encoding, setEncoding] = useState('utf-8');
  const [addDropTable, setAddDropTable] = useState(true);
  const [completeInserts, setCompleteInserts] = useState(true);
  const [lockTables, setLockTables] = useState(true);
  const [disableForeignKeyChecks, setDisableForeignKeyChecks] = useState(true);
  const [result, setResult] = useState<JobFileResult | null>(null);

  // Writes the dump's file: to the chosen target, else where the user picks; every outcome is logged.
  const save = async (res: JobFileResult | null, addLine: (line: string) => void) => {
    if (!res || !hasJobFile(res)) return;
    try {
      let chosen = target;
      if (!chosen) {
        chosen = await pickSaveTarget(res.filename || fileName, 'sql', 'application/sql');
        if (!chosen) return;
      }
      await chosen.writeBinary(await jobFileData(res));
      addLine(`[FILE] Saved to: ${chosen.filePath || chosen.filename}`);
    } catch (error) {
      addLine(`[ERR] Failed to save file: ${error instanceof Error ? error.message : String(error)}`);
    }
  };

  const run = useJobRun('Error polling dump job:', (job) => {
    if (!job.result) return;
    setResult(job.result);
    void save(job.result, run.addLine);
  });
  const { state } = run;

  const changeContent = (both: boolean) => {
    setWithData(both);
    if (!target) setFileName(defaultDumpFileName(database, table, both));
  };
  const chooseTarget = async () => {
    const chosen = await pickSaveTarget(fileName, 'sql', 'application/sql');
    if (!chosen) return;
    setTarget(chosen);
    setFileName(chosen.filePath || chosen.filename);
  };
  const start = () => {
    setTab('log');
    void run.start(
      {
        firstLine: `[SQL] Dump ${database}${table ? `.${table}` : ''} start`,
        startFailed: '[ERR] Failed to start dump: ',
        thrown: '[ERR] Dump error: ',
      },
      () =>
        backendApi.startDumpSqlJob(connection, database, table, withData, undefined, {
          addDropTable,
          lockTables,
          completeInserts,
          disableForeignKeyChecks,
          encoding,
        }),
    );
  };

  const job = state.job;
  const footer =
    tab === 'general' ? (
      <>
        <FooterButton onClick={onClose}>Close</FooterButton>
        <FooterButton onClick={start}>Start</FooterButton>
      </>
    ) : state.status === 'running' ? (
      <>
        <FooterButton onClick={run.stop}>Stop</FooterButton>
        {state.paused ? (
          <FooterButton onClick={run.resume}>Resume</FooterButton>
        ) : (
          <FooterButton onClick={run.pause}>Pause</FooterButton>
        )}
      </>
    ) : (
      <>
        <FooterButton onClick={onClose}>Close</FooterButton>
        {result && (
          <FooterButton onClick={() => void save(result, run.addLine)} colour="var(--accent-success-text)">
            Save As...
          </FooterButton>
        )}
        <FooterButton onClick={start}>Restart</FooterButton>
      </>
    );

  return (
    <JobDialogWindow title="Dump SQL File" tab={tab} onTab={setTab} onClose={onClose} footer={footer}>
      {tab === 'general' ? (
        <>
          <Row label="Server:">{connection.name}</Row>
          <Row label="Database:">{database}</Row>
          {table && <Row label="Table:">{table}</Row>}
          <Row label="File:">
            <input
              value={fileName}
              placeholder="Output file name..."
              onChange={(e) => setFileName(e.target.value)}
              aria-label="File"
              className="min-w-0 flex-1 rounded border px-2 py-1 text-xs"
              style={{ borderColor: 'var(--overlay-border)', background: 'transparent' }}
            />
            <button
              type="button"
              onClick={() => void chooseTarget()}
              className="rounded border px-2 py-1 text-xs"
              style={{ borderColor: 'var(--overlay-border)' }}
            >
              ...
            </button>
          </Row>
          <Row label="Dump:">
            <select
              value={withData ? 'both' : 'structure'}
              onChange={(e) => changeContent(e.target.value === 'both')}
              aria-label="Dump"
              className="rounded border px-2 py-1 text-xs"
              style={{ borderColor: 'var(--overlay-border)', background: 'transparent' }}
            >
              <option value="both">Structure and Data</option>
              <option value="structure">Structure Only</option>
            </select>
          </Row>
          <EncodingSelect value={encoding} onChange={setEncoding} />
          <Check label="Add DROP TABLE IF EXISTS" checked={addDropTable} onChange={setAddDropTable} />
          <Check
            label="Complete INSERTs (multi-row batch insert)"
            checked={completeInserts}
            onChange={setCompleteInserts}
          />
          <Check label="Lock tables during dump" checked={lockTables} onChange={setLockTables} />
          <Check
            label="SET FOREIGN_KEY_CHECKS = 0"
            checked={disableForeignKeyChecks}
            onChange={setDisableForeignKeyChecks}
          />
        </>
      ) : (
        <>
          <div className="grid grid-cols-4 gap-2 text-xs">
            <span>Tables: {job?.tablesCount ?? 0}</span>
            <span>Processed: {job?.processedTables ?? 0}</span>
            <span>Rows: {(job?.currentRows ?? 0).toLocaleString()}</span>
            <span>Time: {state.time}</span>
          </div>
          <LogView lines={state.logs} height={180} />
          <div className="h-2 w-full overflow-hidden rounded" style={{ background: 'var(--overlay-box)' }}>
            <div className="h-full" style={{ width: `${state.percent}%`, background: '#9ca3af' }} />
          </div>
        </>
      )}
    </JobDialogWindow>
  );
}
