export function TableIcon({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true" style={{ flexShrink: 0 }}>
      <rect x="1.5" y="2.5" width="13" height="11" rx="1.5" fill="#ffffff" stroke="#2b7de9" />
      <rect x="2" y="3" width="12" height="3" fill="#7cb3f8" />
      <rect x="2" y="7" width="5.5" height="2.5" fill="#4d92f2" />
      <rect x="8.5" y="7" width="5.5" height="2.5" fill="#4d92f2" />
      <rect x="2" y="10.5" width="5.5" height="2.5" fill="#4d92f2" />
      <rect x="8.5" y="10.5" width="5.5" height="2.5" fill="#4d92f2" />
    </svg>
  );
}
