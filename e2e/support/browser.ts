import { chromium, type Browser } from 'playwright-core';
import fs from 'node:fs';

// Debian's Chromium, never a downloaded browser. The network flags keep it from calling out.
export async function launchChromium(): Promise<Browser> {
  const executablePath = process.env.ZORVA_CHROMIUM ?? '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) throw new Error(`Chromium not found at ${executablePath}`);
  return chromium.launch({
    executablePath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}
