// The four-slide introduction shown on the first run and from Help.
import { useEffect, useState } from 'react';
import { Check, ChevronLeft, Database, PartyPopper, SquareTerminal, Table2, X } from 'lucide-react';
import { DialogFrame, Layer } from './deps';

export const WELCOME_SLIDES = [
  {
    Icon: Database,
    title: 'Welcome to ZorvaSQL Studio',
    subtitle: 'High Performance Database Management',
    description:
      'A native, lightning-fast database management client designed for high productivity, clean organization, and seamless workflows.',
    bullets: [
      'Click "+ New Connection" in the sidebar to connect to MySQL or MariaDB',
      'Supports standard TCP/IP, Unix Sockets, and secure SSH Tunneling',
      'Color-code your connections by environment (Production, Staging, Local)',
    ],
  },
  {
    Icon: Table2,
    title: 'Explore & Edit Data',
    subtitle: 'Spreadsheet-like Editing & Structure Designer',
    description: 'Inspect schemas, alter columns, and edit table rows inline with instant SQL preview and validation.',
    bullets: [
      'Double-click any table to view and edit data with Excel-like inline editing',
      'Use Table Designer to manage fields, indexes, foreign keys, and triggers',
      'Right-click objects to Export, Dump SQL, or generate realistic Mock Data',
    ],
  },
  {
    Icon: SquareTerminal,
    title: 'Advanced Query Editor & Tools',
    subtitle: 'Built for Database Administrators & Developers',
    description:
      'Execute multi-statement queries, inspect visual EXPLAIN execution plans, and monitor live server performance.',
    bullets: [
      'Press ⌘/Ctrl + T to open a new SQL query tab',
      'Press ⌘/Ctrl + R to execute selected SQL statements',
      'Access SSH Terminal, SFTP Browser, and Database Health Advisor from the top toolbar',
    ],
  },
  {
    Icon: PartyPopper,
    title: 'You are All Set!',
    subtitle: 'Ready to Boost Your Database Workflow',
    description:
      'You can revisit this guide at any time by clicking "Help" or from your Profile menu in the top-right toolbar.',
    bullets: [] as string[],
  },
];

export interface WelcomeGuideProps {
  isOpen: boolean;
  onClose: () => void;
}

export function WelcomeGuide({ isOpen, onClose }: WelcomeGuideProps) {
  const [slide, setSlide] = useState(0);
  useEffect(() => {
    if (isOpen) setSlide(0);
  }, [isOpen]);
  if (!isOpen) return null;
  const s = WELCOME_SLIDES[slide];
  const last = slide === WELCOME_SLIDES.length - 1;
  return (
    <DialogFrame
      bare
      title="Quick Start Guide"
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 flex items-center justify-center"
      overlayStyle={{ zIndex: Layer.welcome, background: 'rgba(0, 0, 0, 0.55)', backdropFilter: 'blur(3px)' }}
      className="w-[520px] max-w-[92vw] overflow-hidden rounded-xl border border-[var(--border)] bg-[var(--bg-window)] text-[var(--text-main)] shadow-2xl"
      testId="welcome-guide"
    >
      <div className="flex h-[44px] items-center justify-between border-b border-[var(--border)] px-4">
        <span className="text-[13px] font-semibold">{`Quick Start Guide (${slide + 1} of ${WELCOME_SLIDES.length})`}</span>
        <button
          type="button"
          aria-label="Close guide"
          title="Close guide"
          data-dialog-close
          className="rounded p-1 hover:bg-[var(--bg-hover)]"
          onClick={onClose}
        >
          <X size={14} />
        </button>
      </div>
      <div className="flex flex-col items-center gap-2 px-8 py-6 text-center">
        <span className="flex h-[64px] w-[64px] items-center justify-center rounded-2xl bg-[var(--blue-bg)]">
          <s.Icon size={30} color="#0969da" />
        </span>
        <h2 className="mt-1 text-[18px] font-bold">{s.title}</h2>
        <div className="text-[11px] font-semibold uppercase tracking-wide text-[var(--blue)]">{s.subtitle}</div>
        <p className="max-w-[420px] text-[13px] text-[var(--text-muted)]">{s.description}</p>
        {s.bullets.length > 0 && (
          <ul className="mt-2 flex w-full flex-col gap-1.5 text-left text-[12px]" data-testid="welcome-bullets">
            {s.bullets.map((b) => (
              <li key={b} className="flex items-start gap-2">
                <Check size={14} color="#1a7f37" className="mt-0.5 shrink-0" />
                <span>{b}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div className="flex items-center justify-between border-t border-[var(--border)] px-4 py-3">
        <div className="flex items-center gap-1.5">
          {WELCOME_SLIDES.map((_, i) => (
            <span
              key={i}
              className={`h-[6px] rounded-full ${i === slide ? 'w-[20px] bg-[#0969da]' : 'w-[6px] bg-gray-400'}`}
            />
          ))}
        </div>
        <div className="flex gap-2">
          {slide > 0 && (
            <button
              type="button"
              className="mac-button-secondary flex items-center gap-1"
              onClick={() => setSlide((n) => n - 1)}
            >
              <ChevronLeft size={13} /> Back
            </button>
          )}
          <button
            type="button"
            className="mac-button-primary"
            onClick={() => (last ? onClose() : setSlide((n) => n + 1))}
          >
            {last ? 'Get Started' : 'Next'}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
