// The health advisor's state: one scan of the server on opening (and on Rescan), its score, and the
// per-table optimize that scans again once it succeeds.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { backendApi, type AdvisorReport, type ConnectionProfile, showError, showToast } from './deps';
import { advisorScore, type AdvisorSection } from './advisorModel';

export function useHealthAdvisor(connection: ConnectionProfile | null | undefined) {
  const [loading, setLoading] = useState(true);
  const [report, setReport] = useState<AdvisorReport | null>(null);
  const [optimizingKey, setOptimizingKey] = useState<string | null>(null);
  const [lastScanned, setLastScanned] = useState<Date | null>(null);
  const [section, setSection] = useState<AdvisorSection>('all');

  const scan = useCallback(async () => {
    if (!connection) {
      setLoading(false);
      return;
    }
    setLoading(true);
    try {
      const reply = await backendApi.scanDatabaseAdvisor(connection);
      if (reply?.error) showError(reply.error, 'Advisor Scan Failed');
      else {
        setReport(reply ?? {});
        setLastScanned(new Date());
      }
    } catch (e) {
      showError(e instanceof Error ? e.message : String(e), 'Advisor Error');
    } finally {
      setLoading(false);
    }
  }, [connection]);

  useEffect(() => {
    void scan();
  }, [scan]);

  const score = useMemo(() => advisorScore(report), [report]);

  const optimize = async (schema: string, table: string) => {
    if (!connection) return;
    setOptimizingKey(`${schema}.${table}`);
    try {
      const reply = await backendApi.optimizeTable(connection, schema, table);
      if (reply?.success) {
        showToast(`Table ${table} optimized successfully`, 'success');
        void scan();
      } else showError(reply?.error || 'Failed to optimize table', 'Optimize Error');
    } catch (e) {
      showError(e instanceof Error ? e.message : String(e), 'Optimize Error');
    } finally {
      setOptimizingKey(null);
    }
  };

  return { loading, report, optimizingKey, lastScanned, section, setSection, scan, score, optimize };
}
