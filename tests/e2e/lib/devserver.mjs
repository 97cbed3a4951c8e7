// Starts the development game server BUILD_DIR/bin/tovrel-devserver on a free port with a
// temporary data folder, for the page's end-to-end tests.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir } from './webdriver.mjs';

/**
 * Answers {url, dataDir, password, stop()} once the server accepts requests. With `demo` the
 * data folder is filled with the demo content, every demo account using `password`.
 */
export async function startDevServer({ demo = true, password = 'e2e-demo-password', timeout = 15000 } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'tovrel-devserver-'));
  const args = ['--port', '0', '--data', dataDir];
  if (demo) args.push('--demo');
  const child = spawn(join(buildDir(), 'bin', 'tovrel-devserver'), args, {
    env: { ...process.env, TOVREL_DEMO_PASSWORD: password },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolveUrl, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`tovrel-devserver did not start: ${seen}`)), timeout);
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (piece) => {
      seen += piece;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolveUrl(match[1]);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`tovrel-devserver exited with ${code}: ${seen}`));
    });
  });
  // Keep draining its output so it never blocks on a full pipe.
  child.stdout.resume();
  return {
    url,
    dataDir,
    password,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((done) => child.once('exit', done));
        child.kill('SIGTERM');
        // A server stuck in its shutdown must not hold the whole run.
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
