// What the remote area offers the other areas.

// Loaded on first use, each into a chunk of its own: the shell passes these to React.lazy, so nothing here
// is imported statically.
export const loadSshTerminal = () => import('./SshTerminal');
export const loadSftpBrowser = () => import('./SftpBrowser');
export const loadRemoteFileEditor = () => import('./RemoteFileEditor');
