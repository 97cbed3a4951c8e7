// A small WebDriver client for the end-to-end tests: starts WebKitWebDriver on a free port,
// launches the real launcher through it, and drives the page (scripts, elements, screenshots).
// Plain fetch from Node 20; no npm packages.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const COMMAND_TIME_LIMIT_MS = 120000;

/** The build folder the tests run against: TOVREL_BUILD_DIR, set by run.sh. */
export function buildDir() {
  const dir = process.env.TOVREL_BUILD_DIR;
  if (!dir) {
    throw new Error('TOVREL_BUILD_DIR is not set; run the tests through tests/e2e/run.sh');
  }
  return resolve(dir);
}

/** Where screenshots are kept: BUILD_DIR/e2e-screenshots. */
export function screenshotDir() {
  const dir = join(buildDir(), 'e2e-screenshots');
  mkdirSync(dir, { recursive: true });
  return dir;
}

/** A TCP port on 127.0.0.1 that was free a moment ago. */
export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

/** Polls `condition` (sync or async) until it gives a truthy value, which is returned. */
export async function waitFor(condition, { timeout = 10000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await condition();
      if (value) {
        return value;
      }
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(interval);
  }
}

function childrenOf(pid) {
  // Linux only: the launcher is the driver's child, found through /proc.
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === pid) {
        found.push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
      }
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// Every process below `pid`: the launcher and the web view's helper processes it started.
function descendantsOf(pid) {
  const found = [];
  for (let level = childrenOf(pid); level.length > 0; level = level.flatMap((child) => childrenOf(child.pid))) {
    found.push(...level);
  }
  return found;
}

// A process that ended but was not reaped yet (state Z) counts as gone.
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ''}`);
    this.status = status;
    this.error = value?.error;
  }
}

/** One WebDriver session on the launcher, with its driver process and private folders. */
export class LauncherSession {
  constructor(driver, base, sessionId, home) {
    this.driver = driver;
    this.base = base;
    this.sessionId = sessionId;
    this.home = home;
  }

  async command(method, path, body) {
    // A driver that stops answering fails the test instead of holding the whole run; the longest
    // call, an async script, ends at the driver's own 30 s script limit well before this.
    const response = await fetch(`${this.base}/session/${this.sessionId}${path}`, {
      method,
      signal: AbortSignal.timeout(COMMAND_TIME_LIMIT_MS),
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json().catch(() => ({}));
    if (!response.ok) {
      throw new WebDriverError(response.status, json.value);
    }
    return json.value;
  }

  /** Runs a script body in the page and answers its return value (a returned promise is awaited). */
  async execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  /**
   * Runs `async (...args) => body` in the page; a rejection comes back as {rejected: text}, so
   * tests can look at the failure text the page would see.
   */
  async executeAsync(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const run = async (...args) => { ${body} };
      run(...Array.from(arguments).slice(0, -1)).then(
        (value) => done({ resolved: value === undefined ? null : value }),
        (error) => done({ rejected: typeof error === 'string' ? error : String(error && error.message || error) }));`;
    return this.command('POST', '/execute/async', { script, args });
  }

  /** window.__SHELL__.invoke(cmd, args) as the page makes it: {resolved} or {rejected}. */
  async invoke(cmd, args = {}) {
    return this.executeAsync('return await window.__SHELL__.invoke(args[0], args[1]);', cmd, args);
  }

  async url() {
    return this.command('GET', '/url');
  }

  async findElement(selector) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return value[ELEMENT_KEY];
  }

  async click(selector) {
    const element = await this.findElement(selector);
    return this.command('POST', `/element/${element}/click`, {});
  }

  async type(selector, text) {
    const element = await this.findElement(selector);
    return this.command('POST', `/element/${element}/value`, { text });
  }

  async text(selector) {
    const element = await this.findElement(selector);
    return this.command('GET', `/element/${element}/text`);
  }

  async windowRect() {
    return this.command('GET', '/window/rect');
  }

  async setWindowRect(rect) {
    return this.command('POST', '/window/rect', rect);
  }

  /** Saves a PNG of the window under BUILD_DIR/e2e-screenshots/NAME.png and answers its path. */
  async screenshot(name) {
    const base64 = await this.command('GET', '/screenshot');
    const path = join(screenshotDir(), `${name}.png`);
    writeFileSync(path, Buffer.from(base64, 'base64'));
    return path;
  }

  /** Waits until the page has loaded and the bridge is there. */
  async waitForPage(timeout = 15000) {
    return waitFor(
      async () => this.execute('return document.readyState === "complete" && !!window.__SHELL__;'),
      { timeout, what: 'the page and its bridge' },
    );
  }

  /** The launcher processes the driver started (normally one), also under the exit wrapper. */
  launcherProcesses() {
    const children = childrenOf(this.driver.pid);
    const wrapped = children.flatMap((child) => childrenOf(child.pid));
    return [...children, ...wrapped].filter((child) => child.name === 'tovrel');
  }

  /** The exit status the launcher ended with (recordExit sessions), or null while it runs. */
  exitStatus() {
    try {
      return Number(readFileSync(this.exitFile, 'utf8').trim());
    } catch {
      return null;
    }
  }

  /** Ends the session, the driver and the launcher, and removes the private folders. */
  async end() {
    const started = descendantsOf(this.driver.pid).map((child) => child.pid);
    try {
      await fetch(`${this.base}/session/${this.sessionId}`, {
        method: 'DELETE',
        signal: AbortSignal.timeout(10000),
      });
    } catch {
      // the driver may already be gone
    }
    await stopProcess(this.driver);
    // The web view's helper processes outlive the driver for a moment and go on writing their
    // caches into the private home, which then cannot be removed: wait until they have ended.
    await waitFor(() => !started.some(running), { timeout: 15000, what: 'the launcher processes to end' }).catch(
      (error) => console.error(`e2e: ${error.message}`),
    );
    removeFolder(this.home);
  }
}

// The web view's helper processes may still be writing caches for a moment after the launcher
// ended; a folder that will not go is left to the system's temp cleaning.
export function removeFolder(path) {
  try {
    rmSync(path, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch {
    // left behind
  }
}

async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((done) => child.once('exit', done));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

/**
 * Starts WebKitWebDriver on a free port and the launcher BUILD_DIR/bin/tovrel (or the program at
 * `launcher`) through it, with a private HOME and XDG folders (so web storage and the launcher's
 * data start empty) unless the caller passes its own `env`. With `recordExit` the launcher runs
 * under a wrapper that writes its exit status to `session.exitFile` when it ends.
 */
export async function startLauncher(options = {}) {
  // WebKitWebDriver now and then refuses or never answers the first session of a fresh driver;
  // a second driver on a new port has always worked.
  try {
    return await startLauncherOnce(options);
  } catch (error) {
    console.error(`e2e: starting the launcher failed once (${error.message}); trying again`);
    return startLauncherOnce(options);
  }
}

async function startLauncherOnce({
  env = {},
  args = [],
  recordExit = false,
  launcher = join(buildDir(), 'bin', 'tovrel'),
} = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tovrel-e2e-'));
  const exitFile = join(home, 'exit-status');
  const binary = recordExit ? fileURLToPath(new URL('./record-exit.sh', import.meta.url)) : launcher;
  const wrapperEnv = recordExit ? { TOVREL_E2E_BINARY: launcher, TOVREL_E2E_EXIT_FILE: exitFile } : {};
  const port = await freePort();
  const driverEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    ...env,
    ...wrapperEnv,
    TOVREL_AUTOMATION: '1',
  };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: driverEnv,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  try {
    // A driver that could not take the port ends at once: give up on it then, and the second try
    // picks a new port, instead of polling a dead driver for the whole wait.
    const ready = await waitFor(
      async () => {
        if (driver.exitCode !== null || driver.signalCode !== null) return 'ended';
        return (await fetch(`${base}/status`, { signal: AbortSignal.timeout(5000) })).ok && 'ready';
      },
      { what: 'WebKitWebDriver' },
    );
    if (ready === 'ended') {
      throw new Error(`WebKitWebDriver ended (${driver.exitCode ?? driver.signalCode}) before it answered`);
    }
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      signal: AbortSignal.timeout(60000),
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
        },
      }),
    });
    const json = await response.json();
    if (!response.ok) {
      throw new WebDriverError(response.status, json.value);
    }
    const session = new LauncherSession(driver, base, json.value.sessionId, home);
    session.exitFile = recordExit ? exitFile : undefined;
    await session.waitForPage();
    return session;
  } catch (error) {
    await stopProcess(driver);
    removeFolder(home);
    throw error;
  }
}
