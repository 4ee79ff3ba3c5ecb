import { MenuFrame } from './MenuFrame';

export interface GroupMenuState {
  x: number;
  y: number;
  groupName: string;
}

interface Props {
  state: GroupMenuState | null;
  onClose: () => void;
  onNewConnectionInGroup?: (g: string) => void;
  onRenameGroup?: (g: string) => void;
  onUngroupAll?: (g: string) => void;
  onDeleteGroup?: (g: string) => void;
}

export function GroupContextMenu(p: Props) {
  if (!p.state) return null;
  const g = p.state.groupName;
  return (
    <MenuFrame
      testId="group-menu"
      x={p.state.x}
      y={p.state.y}
      width={200}
      height={200}
      minWidth={200}
      onClose={p.onClose}
      entries={[
        {
          label: `New Connection in "${g}"...`,
          bold: true,
          color: '#0969da',
          onSelect: () => p.onNewConnectionInGroup?.(g),
        },
        { kind: 'separator' },
        { label: 'Rename Group...', onSelect: () => p.onRenameGroup?.(g) },
        { label: 'Ungroup All Connections', onSelect: () => p.onUngroupAll?.(g) },
        { kind: 'separator' },
        { label: 'Delete Group...', danger: true, onSelect: () => p.onDeleteGroup?.(g) },
      ]}
    />
  );
}
