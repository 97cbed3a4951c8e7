// The real launcher window under Xvfb, driven through WebDriver: the page origin, the bridge's
// checks, the access table, events, the security policy and the window's limits.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDevServer } from './lib/devserver.mjs';
import { buildDir, removeFolder, startLauncher, waitFor } from './lib/webdriver.mjs';

// The smallest valid PNG: one transparent pixel.
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

describe('the shell', () => {
  let session;
  let server;
  let serverUrl;
  const served = [];

  before(async () => {
    server = createServer((request, response) => {
      served.push(request.url);
      if (request.url.startsWith('/pixel.png')) {
        response.writeHead(200, { 'Content-Type': 'image/png' });
        response.end(PIXEL_PNG);
      } else {
        response.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' });
        response.end('reachable');
      }
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    serverUrl = `http://127.0.0.1:${server.address().port}`;
    session = await startLauncher({ recordExit: true });
  });

  after(async () => {
    await session?.end();
    await new Promise((done) => server.close(done));
  });

  test('the page comes from the tovrel origin and is a secure context', async () => {
    assert.match(await session.url(), /^tovrel:\/\/localhost\//);
    const page = await session.execute(
      'return {origin: location.origin, secure: isSecureContext, title: document.title, storage: typeof localStorage};',
    );
    assert.deepEqual(page, { origin: 'tovrel://localhost', secure: true, title: 'Tovrel', storage: 'object' });
    const shot = await session.screenshot('shell-window');
    assert.ok(existsSync(shot));
  });

  test('a path the page lacks, also one with a malformed escape, is answered with the document', async () => {
    try {
      for (const path of ['/library', '/%zz', '/Main.js']) {
        await session.command('POST', '/url', { url: `tovrel://localhost${path}` });
        await session.waitForPage();
        const page = await session.execute('return { title: document.title, main: !!document.querySelector("script[src]") };');
        assert.deepEqual(page, { title: 'Tovrel', main: true }, path);
      }
    } finally {
      await session.command('POST', '/url', { url: 'tovrel://localhost/index.html' });
      await session.waitForPage();
    }
  });

  test('launcher commands answer through the bridge; unknown names fail naming what was sent', async () => {
    const about = await session.invoke('about', {});
    assert.ok('resolved' in about, JSON.stringify(about));
    assert.equal(about.resolved.platform, 'linux');
    assert.equal(about.resolved.version, '0.2.0');
    for (const name of ['About', 'about ', 'no_such_command']) {
      assert.deepEqual(await session.invoke(name, {}), { rejected: `Command ${name} not found` });
    }
  });

  test('listen receives events emitted through the shell, and unlisten stops them', async () => {
    // Events reach the page in the order they were emitted, so a marker event sent last shows
    // that every earlier one would have been delivered by then.
    const outcome = await session.executeAsync(`
      const shell = window.__SHELL__;
      const seen = [];
      let bothSeen;
      const both = new Promise((r) => { bothSeen = r; });
      const unlisten = await shell.listen('ping', (e) => { seen.push(e); if (seen.length === 2) bothSeen(); });
      await shell.invoke('plugin:event|emit', { event: 'ping', payload: { n: 1 } });
      await shell.invoke('plugin:event|emit_to', { target: 'main', event: 'ping', payload: 2 });
      await both;
      await unlisten();
      let markerSeen;
      const marker = new Promise((r) => { markerSeen = r; });
      await shell.listen('ping-done', () => markerSeen());
      await shell.invoke('plugin:event|emit', { event: 'ping', payload: 3 });
      await shell.invoke('plugin:event|emit', { event: 'ping-done', payload: null });
      await marker;
      return seen.map((e) => ({ event: e.event, payload: e.payload }));`);
    assert.deepEqual(outcome, {
      resolved: [
        { event: 'ping', payload: { n: 1 } },
        { event: 'ping', payload: 2 },
      ],
    });
  });

  test('a call with a wrong invoke key is refused and runs nothing', async () => {
    const outcome = await session.executeAsync(`
      const seen = [];
      let genuineSeen;
      const genuine = new Promise((r) => { genuineSeen = r; });
      await window.__SHELL__.listen('keyed', (e) => {
        seen.push(e.payload);
        if (e.payload === 'genuine') genuineSeen();
      });
      const answers = [];
      for (const key of ['wrong-key-0123456789', '']) {
        const response = await fetch('ipc://localhost/' + encodeURIComponent('plugin:event|emit'), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'Tovrel-Invoke-Key': key },
          body: JSON.stringify({ event: 'keyed', payload: 'forged' }),
        });
        answers.push({ status: response.status, text: await response.json() });
      }
      // Events arrive in the order they were emitted: a forged one would come before this one.
      await window.__SHELL__.invoke('plugin:event|emit', { event: 'keyed', payload: 'genuine' });
      await genuine;
      return { answers, seen };`);
    const refusal = { status: 403, text: "the call does not carry this run's invoke key" };
    assert.deepEqual(outcome, { resolved: { answers: [refusal, refusal], seen: ['genuine'] } });
  });

  test('a call from another origin is refused and runs nothing', async () => {
    // A sandboxed frame has an opaque origin and no bridge; the policy lets no script of its own
    // run there, so the test's script is put into it through WebDriver. It calls the channel
    // directly with a made-up key, which must not matter: the origin is refused first.
    await session.executeAsync(`
      window.framedSeen = [];
      await window.__SHELL__.listen('framed', (e) => window.framedSeen.push(e.payload));
      const frame = document.createElement('iframe');
      frame.id = 'other-origin';
      frame.setAttribute('sandbox', 'allow-scripts');
      document.body.appendChild(frame);`);
    const frame = await session.findElement('#other-origin');
    assert.ok(frame);
    await session.command('POST', '/frame', { id: 0 });
    const framed = await session.executeAsync(`
      const origin = self.origin;
      let outcome;
      try {
        const response = await fetch('ipc://localhost/' + encodeURIComponent('plugin:event|emit'), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'Tovrel-Invoke-Key': 'made-up-key-0123456' },
          body: JSON.stringify({ event: 'framed', payload: 'from-frame' }),
        });
        outcome = 'answered ' + response.status;
      } catch (error) {
        outcome = 'refused';
      }
      return { origin, outcome, bridge: typeof window.__SHELL__ };`);
    await session.command('POST', '/frame/parent', {});
    assert.deepEqual(framed, { resolved: { origin: 'null', outcome: 'refused', bridge: 'undefined' } });
    // Events arrive in the order they were emitted, so one sent now comes after any the frame
    // could have caused.
    const seen = await session.executeAsync(`
      let markerSeen;
      const marker = new Promise((r) => { markerSeen = r; });
      await window.__SHELL__.listen('framed-done', () => markerSeen());
      await window.__SHELL__.invoke('plugin:event|emit', { event: 'framed-done', payload: null });
      await marker;
      document.getElementById('other-origin').remove();
      return window.framedSeen;`);
    assert.deepEqual(seen, { resolved: [] });
  });

  test('navigation away from the page origin is refused', async () => {
    await session.execute('location.href = arguments[0] + "/elsewhere";', serverUrl);
    await session.execute(
      'const frame = document.createElement("iframe"); frame.id = "away"; frame.src = arguments[0] + "/framed"; document.body.appendChild(frame);',
      serverUrl,
    );
    await sleep(500);
    assert.match(await session.url(), /^tovrel:\/\/localhost\//);
    assert.deepEqual(served.filter((url) => url.startsWith('/elsewhere') || url.startsWith('/framed')), []);
    await session.execute('document.getElementById("away").remove();');
  });

  test('built-in commands outside the access table are refused, naming the command', async () => {
    assert.deepEqual(await session.invoke('plugin:window|set_size', { value: { width: 10, height: 10 } }), {
      rejected: 'Command plugin:window|set_size is not allowed: the access table grants it to no window',
    });
    const opener = await session.executeAsync(
      "return await window.__SHELL__.opener.openUrl('https://example.com/');",
    );
    assert.deepEqual(opener, {
      rejected: 'Command plugin:opener|open_url is not allowed: the access table grants it to no window',
    });
    const allowed = await session.invoke('plugin:app|version', {});
    assert.deepEqual(allowed, { resolved: '0.2.0' });
    const unserved = await session.invoke('plugin:menu|new', {});
    assert.match(unserved.rejected, /^Command plugin:menu\|new is listed in the access table/);
  });

  test('the policy blocks connections, its own origin included, and lets http images load', async () => {
    const outcome = await session.executeAsync(
      `const attempt = async (url) => { try { await fetch(url); return 'fetched'; } catch { return 'blocked'; } };
       const image = await new Promise((r) => { const img = new Image(); img.onload = () => r('loaded'); img.onerror = () => r('failed'); img.src = args[0] + '/pixel.png'; });
       return { loopback: await attempt(args[0] + '/data'), own: await attempt('tovrel://localhost/index.html'), image };`,
      serverUrl,
    );
    assert.deepEqual(outcome, { resolved: { loopback: 'blocked', own: 'blocked', image: 'loaded' } });
    assert.deepEqual(served.filter((url) => url.startsWith('/data')), []);
  });

  test('the window starts at 1240 × 820 and cannot be made smaller than 760 × 520', async () => {
    const inner = () => session.execute('return [window.innerWidth, window.innerHeight];');
    assert.deepEqual(await inner(), [1240, 820]);
    await session.setWindowRect({ width: 900, height: 600 });
    await waitFor(async () => (await inner())[0] < 1240, { what: 'the window to shrink' });
    const [width, height] = await inner();
    assert.ok(width < 1240 && width >= 760 && height < 820 && height >= 520, `${width} × ${height}`);
    await session.setWindowRect({ width: 300, height: 200 });
    await sleep(500);
    const [smallest, lowest] = await inner();
    assert.ok(smallest >= 760 && lowest >= 520, `${smallest} × ${lowest}`);
  });

  test('events a native thread emits reach every listener of the page', async () => {
    // The background friends refresh runs every 15 seconds on its own thread once `friends` has
    // stored a sign-in, so this waits for up to two of its rounds.
    const dev = await startDevServer();
    try {
      const outcome = await session.executeAsync(
        `const shell = window.__SHELL__;
         const login = await shell.invoke('login', { server: args[0], username: 'demo', password: args[1] });
         const seen = [];
         const first = new Promise((r) => shell.listen('friends', (e) => { seen.push('first'); r(e.payload); }));
         const second = new Promise((r) => shell.listen('friends', () => { seen.push('second'); r(); }));
         await shell.invoke('friends', { server: args[0], token: login.token });
         const payload = await Promise.race([first, new Promise((r) => setTimeout(() => r('none'), 40000))]);
         await Promise.race([second, new Promise((r) => setTimeout(r, 1000))]);
         await shell.invoke('logout', { server: args[0], token: login.token });
         return { kind: typeof payload, seen: seen.slice(0, 2).sort() };`,
        dev.url,
        dev.password,
      );
      assert.deepEqual(outcome, { resolved: { kind: 'object', seen: ['first', 'second'] } });
    } finally {
      await dev.stop();
    }
  });

  test('closing the window ends the launcher with the event loop exit code', async () => {
    assert.equal(session.launcherProcesses().length, 1);
    assert.equal(session.exitStatus(), null);
    await session.command('DELETE', '/window').catch(() => {});
    await waitFor(() => session.exitStatus() !== null, { what: 'the launcher to exit' });
    assert.equal(session.exitStatus(), 0);
    assert.equal(session.launcherProcesses().length, 0);
  });
});

describe('web storage', () => {
  test('persists between runs in the per-application data folder', async () => {
    const home = mkdtempSync(join(tmpdir(), 'tovrel-e2e-storage-'));
    const env = { HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') };
    try {
      const first = await startLauncher({ env });
      await first.execute('localStorage.setItem("tovrel.probe", "kept");');
      await first.end();
      assert.ok(existsSync(join(home, 'data', 'com.pendrix.tovrel-launcher', 'webview')));
      const second = await startLauncher({ env });
      try {
        assert.equal(await second.execute('return localStorage.getItem("tovrel.probe");'), 'kept');
      } finally {
        await second.end();
      }
    } finally {
      removeFolder(home);
    }
  });
});

describe('start-up', () => {
  test('without a display the launcher ends at once, naming the shell that could not run', () => {
    const home = mkdtempSync(join(tmpdir(), 'tovrel-e2e-nodisplay-'));
    try {
      const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data') };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const run = spawnSync(join(buildDir(), 'bin', 'tovrel'), [], { env, encoding: 'utf8', timeout: 20000 });
      assert.equal(run.status, 1);
      assert.match(run.stderr, /^error while running the Tovrel application on the WebKitGTK shell: /m);
    } finally {
      removeFolder(home);
    }
  });
});
