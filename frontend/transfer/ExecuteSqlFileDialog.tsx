// Runs an SQL script file against one database as a background job, with a live log. The file never
// passes through the page whole: the host names its path to the service, the browser uploads it as it is,
// and the service reads it a block at a time in the chosen encoding.
import { useRef, useState } from 'react';
import { backendApi, isHostRuntime, type ConnectionProfile } from './deps';
import { Check, EncodingSelect, FooterButton, JobDialogWindow, LogView, Row, type DialogTab } from './JobDialogWindow';
import { isBlankScript, readProgress, sqlScriptRequest, type ChosenScript } from './transferText';
import { useJobRun } from './useJobRun';

export interface ExecuteSqlFileDialogProps {
  isOpen: boolean;
  onClose: () => void;
  connection: ConnectionProfile | null;
  database: string;
  onSuccess?: () => void;
}

export default function ExecuteSqlFileDialog(props: ExecuteSqlFileDialogProps) {
  if (!props.isOpen || !props.connection) return null;
  return <ExecuteSqlFileBody {...props} connection={props.connection} />;
}

/** The run as it goes: counts, how much of the file was read, the log and the bar (red once a statement failed). */
function ExecuteLog({ state }: { state: ReturnType<typeof useJobRun>['state'] }) {
  const job = state.job;
  const errors = job?.errorsCount ?? 0;
  return (
    <>
      <div className="grid grid-cols-4 gap-2 text-xs">
        <span>Queries: {job?.queries ?? 0}</span>
        <span>Processed: {job?.processed ?? 0}</span>
        <span style={{ color: errors > 0 ? 'var(--accent-danger)' : undefined }}>Errors: {errors}</span>
        <span>Time: {state.time}</span>
      </div>
      {readProgress(job?.bytesRead, job?.bytesTotal) && (
        <div className="text-xs" data-testid="sql-file-read">
          {readProgress(job?.bytesRead, job?.bytesTotal)}
        </div>
      )}
      <LogView lines={state.logs} />
      <div className="h-2 w-full overflow-hidden rounded" style={{ background: 'var(--overlay-box)' }}>
        <div
          className="h-full"
          style={{ width: `${state.percent}%`, background: errors > 0 ? 'var(--accent-danger)' : '#9ca3af' }}
        />
      </div>
    </>
  );
}

function ExecuteSqlFileBody({
  onClose,
  connection,
  database,
  onSuccess,
}: ExecuteSqlFileDialogProps & { connection: ConnectionProfile }) {
  const [tab, setTab] = useState<DialogTab>('general');
  const [fileName, setFileName] = useState('');
  const [script, setScript] = useState<ChosenScript | null>(null);
  const [encoding, setEncoding] = useState('utf-8');
  const [continueOnError, setContinueOnError] = useState(true);
  const [runMultipleQueries, setRunMultipleQueries] = useState(true);
  const [setAutocommitZero, setSetAutocommitZero] = useState(true);
  const input = useRef<HTMLInputElement>(null);
  const run = useJobRun('Error polling execute job:', () => onSuccess?.());
  const { state } = run;

  const choose = async () => {
    if (!isHostRuntime()) {
      input.current?.click();
      return;
    }
    const path = await backendApi.pickOpenFileNative(['sql']);
    if (!path) return;
    setFileName(path);
    setScript({ path });
  };
  const chosenInBrowser = (file: File | undefined) => {
    if (!file) return;
    setFileName(file.name);
    setScript({ file });
  };

  const start = async () => {
    if (!script || (await isBlankScript(script))) {
      window.alert('Please select a valid SQL file first.');
      return;
    }
    setTab('log');
    void run.start(
      {
        firstLine: `[SQL] Query ${database} start`,
        startFailed: '[ERR] Failed to start job: ',
        thrown: '[ERR] Execution error: ',
      },
      async () => {
        const sent = await sqlScriptRequest(script, (file) => backendApi.uploadImportFile(file));
        if ('error' in sent) return { success: false, error: sent.error };
        return backendApi.startExecuteSqlFileJob(connection, database, sent, {
          continueOnError,
          runMultipleQueries,
          setAutocommitZero,
          encoding,
        });
      },
    );
  };

  const footer =
    tab === 'general' ? (
      <>
        <FooterButton onClick={onClose}>Close</FooterButton>
        <FooterButton onClick={() => void start()} disabled={!script}>
          Start
        </FooterButton>
      </>
    ) : state.status === 'running' ? (
      <>
        <FooterButton onClick={run.stop} colour="var(--accent-danger)">
          Stop
        </FooterButton>
        {state.paused ? (
          <FooterButton onClick={run.resume} colour="var(--accent-info)">
            Resume
          </FooterButton>
        ) : (
          <FooterButton onClick={run.pause}>Pause</FooterButton>
        )}
      </>
    ) : (
      <>
        <FooterButton onClick={onClose}>Close</FooterButton>
        <FooterButton onClick={() => void start()} disabled={!script}>
          Restart
        </FooterButton>
      </>
    );

  return (
    <JobDialogWindow title="Execute SQL File" tab={tab} onTab={setTab} onClose={onClose} footer={footer}>
      {tab === 'general' ? (
        <>
          <Row label="Server:">{connection.name}</Row>
          <Row label="Database:">{database}</Row>
          <Row label="File:">
            <input
              readOnly
              value={fileName}
              placeholder="Click [...] to select a .sql file"
              onClick={() => void choose()}
              className="min-w-0 flex-1 rounded border px-2 py-1 text-xs"
              style={{ borderColor: 'var(--overlay-border)', background: 'transparent' }}
            />
            <button
              type="button"
              onClick={() => void choose()}
              className="rounded border px-2 py-1 text-xs"
              style={{ borderColor: 'var(--overlay-border)' }}
            >
              ...
            </button>
            <input
              ref={input}
              type="file"
              accept=".sql"
              hidden
              data-testid="sql-file-input"
              onChange={(e) => chosenInBrowser(e.target.files?.[0])}
            />
          </Row>
          <EncodingSelect value={encoding} onChange={setEncoding} />
          <Check label="Continue on error" checked={continueOnError} onChange={setContinueOnError} />
          <Check
            label="Run multiple queries in each execution"
            checked={runMultipleQueries}
            onChange={setRunMultipleQueries}
          />
          <Check label="SET AUTOCOMMIT=0" checked={setAutocommitZero} onChange={setSetAutocommitZero} />
        </>
      ) : (
        <ExecuteLog state={state} />
      )}
    </JobDialogWindow>
  );
}
