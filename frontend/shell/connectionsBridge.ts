// The shell's imports from the connections area.
export { useConnections } from '../connections/useConnections';
export { isSshServerEntry } from '../connections/profile';
