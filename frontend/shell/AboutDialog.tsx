// Product, version and build, with the update check.
import { useEffect, useState } from 'react';
import { BadgeCheck, RefreshCw, X } from 'lucide-react';
import { DialogFrame, getAppVersion } from './deps';

export const APP_VERSION = '1.0.7';

export interface AboutDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onCheckUpdates?: () => void;
}

export function AboutDialog({ isOpen, onClose, onCheckUpdates }: AboutDialogProps) {
  const [version, setVersion] = useState(APP_VERSION);

  useEffect(() => {
    let live = true;
    getAppVersion()
      .then((v) => {
        if (live && typeof v === 'string' && v) setVersion(v);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  if (!isOpen) return null;
  return (
    <DialogFrame
      bare
      title="About ZorvaSQL Studio"
      onClose={onClose}
      onBackdrop={onClose}
      overlayClassName="fixed inset-0 z-[400] flex items-center justify-center"
      overlayStyle={{ background: 'rgba(0, 0, 0, 0.35)', backdropFilter: 'blur(12px)' }}
      className="w-[420px] overflow-hidden rounded-2xl bg-white/90 text-[#1f2328] shadow-2xl"
    >
      <div className="flex h-[38px] items-center gap-2 px-3">
        <button
          type="button"
          aria-label="Close window"
          title="Close window"
          data-dialog-close
          className="h-3 w-3 rounded-full bg-[#ff5f56]"
          onClick={onClose}
        />
        <span aria-hidden className="h-3 w-3 rounded-full bg-[#ffbd2e]" />
        <span aria-hidden className="h-3 w-3 rounded-full bg-[#27c93f]" />
        <span className="flex-1 text-center text-[12px] text-gray-600">About ZorvaSQL Studio</span>
        <button
          type="button"
          aria-label="Close"
          title="Close"
          data-dialog-close
          className="rounded p-0.5 text-gray-600 hover:bg-black/5"
          onClick={onClose}
        >
          <X size={14} />
        </button>
      </div>
      <div className="flex flex-col items-center gap-2 px-8 pb-5 pt-2 text-center">
        <div className="flex h-[84px] w-[84px] items-center justify-center rounded-2xl bg-white shadow">
          <img src="./logo.png" alt="" className="h-[74px] w-[74px]" />
        </div>
        <div className="text-[20px] font-bold">ZorvaSQL Studio</div>
        <div className="flex items-center gap-2 text-[12px] text-gray-600">
          <span data-testid="about-version">{`Version ${version} (Build 2026.09)`}</span>
          <span className="rounded-full bg-blue-100 px-2 py-0.5 text-[10px] font-semibold text-blue-700">
            Apple Silicon
          </span>
        </div>
        <div className="text-[12px] text-gray-600">Fast, focused work with your databases.</div>
        <div className="mt-2 w-full rounded-lg bg-gray-50 px-4 py-2 text-left text-[12px]">
          <div className="flex justify-between py-0.5">
            <span className="text-gray-600">Developed by</span>
            <span>The ZorvaSQL Studio team</span>
          </div>
          <div className="flex justify-between py-0.5">
            <span className="text-gray-600">App</span>
            <span>ZorvaSQL Studio</span>
          </div>
          <div className="flex justify-between py-0.5">
            <span className="text-gray-600">Database Compatibility</span>
            <span>MySQL / MariaDB</span>
          </div>
        </div>
        <div className="mt-2 flex items-center gap-2">
          <img src="./badge.png" alt="" className="h-[30px]" />
          <span className="flex items-center gap-1 rounded-full bg-green-100 px-2 py-0.5 text-[11px] font-semibold text-green-700">
            <BadgeCheck size={12} /> Certified
          </span>
        </div>
      </div>
      <div className="flex justify-between border-t border-gray-200 px-4 py-3">
        <button
          type="button"
          className="flex items-center gap-1.5 rounded-md bg-blue-50 px-3 py-1.5 text-[12px] font-medium text-blue-700 hover:bg-blue-100"
          onClick={() => onCheckUpdates?.()}
        >
          <RefreshCw size={13} /> Check for Updates…
        </button>
        <button
          type="button"
          className="rounded-md bg-[#007aff] px-5 py-1.5 text-[12px] font-semibold text-white"
          data-testid="about-ok"
          data-autofocus
          onClick={onClose}
        >
          OK
        </button>
      </div>
    </DialogFrame>
  );
}
