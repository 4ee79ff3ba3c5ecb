import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import fs from 'node:fs';
import { SERVICE_TOKEN } from './service';

/** Hands a page the service token the way the desktop host does: in its host globals, before any script. */
export async function giveServiceToken(context: BrowserContext, token: string = SERVICE_TOKEN): Promise<void> {
  await context.addInitScript((t) => {
    Object.defineProperty(window, '__ZORVA_SERVICE__', {
      value: Object.freeze({ token: t, error: null }),
      configurable: true,
    });
  }, token);
}

// Debian's Chromium, never a downloaded browser. The network flags keep it from calling out. Every page
// of its contexts (browser.newPage() included) gets the run's service token, as the host's pages do;
// `{ serviceToken: false }` leaves it out.
export async function launchChromium(options: { serviceToken?: boolean } = {}): Promise<Browser> {
  const executablePath = process.env.ZORVA_CHROMIUM ?? '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) throw new Error(`Chromium not found at ${executablePath}`);
  const browser = await chromium.launch({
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
  if (options.serviceToken !== false) {
    const newContext = browser.newContext.bind(browser);
    browser.newContext = async (...args: Parameters<Browser['newContext']>) => {
      const context = await newContext(...args);
      await giveServiceToken(context);
      return context;
    };
  }
  return browser;
}
