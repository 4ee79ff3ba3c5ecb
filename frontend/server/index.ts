// What the server area offers the other areas.

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadServerMonitor = () => import('./ServerMonitor');
export const loadHealthAdvisor = () => import('./HealthAdvisor');
