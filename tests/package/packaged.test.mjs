// The program as the Debian package installs it, unpacked by check.sh into TOVREL_PACKAGE_ROOT:
// it opens its window on the sign-in view, under the window class its desktop entry names.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startLauncher, waitFor } from '../e2e/lib/webdriver.mjs';

const root = process.env.TOVREL_PACKAGE_ROOT;
const desktopEntry = join(root ?? '', 'usr/share/applications/com.pendrix.tovrel-launcher.desktop');

function desktopKey(key) {
  const line = readFileSync(desktopEntry, 'utf8')
    .split('\n')
    .find((entry) => entry.startsWith(`${key}=`));
  return line?.slice(key.length + 1);
}

// The X window class ("instance" "class") of the launcher's top-level window, as the desktop sees
// it; the virtual display has no window manager, so the window tree is read directly.
function windowClassOf(title) {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  assert.equal(tree.status, 0, tree.stderr);
  const line = tree.stdout.split('\n').find((entry) => entry.includes(`"${title}": (`));
  const match = line?.match(/"[^"]*": \("([^"]*)" "([^"]*)"\)/);
  return match && { instance: match[1], className: match[2] };
}

describe('the packaged launcher', () => {
  let session;

  before(async () => {
    assert.ok(root, 'TOVREL_PACKAGE_ROOT is not set; run this through tests/package/check.sh');
    session = await startLauncher({ launcher: join(root, 'usr/bin/tovrel') });
  });

  after(async () => {
    await session?.end();
  });

  test('opens on the sign-in view with the built-in server address', async () => {
    const page = await waitFor(
      () =>
        session.execute(`const server = document.getElementById('server').value;
          return server && { login: !document.getElementById('login').hidden,
                             app: !document.getElementById('app').hidden, server };`),
      { what: 'the sign-in view' },
    );
    assert.deepEqual(page, { login: true, app: false, server: process.env.TOVREL_EXPECTED_SERVER });
    const about = await session.invoke('about', {});
    assert.deepEqual(about, {
      resolved: { platform: 'linux', server: process.env.TOVREL_EXPECTED_SERVER, version: '0.2.0' },
    });
    assert.ok(existsSync(await session.screenshot('packaged-sign-in')));
  });

  test("the desktop entry's StartupWMClass is the window's class name", async () => {
    const windowClass = await waitFor(() => windowClassOf('Tovrel'), { what: 'the window "Tovrel"' });
    // GTK names the window after the program ("tovrel", "Tovrel"); on Wayland the same program
    // name is the window's application id, so the lower-case instance name is the one value both
    // kinds of desktop match the window to its entry by.
    assert.equal(desktopKey('StartupWMClass'), windowClass.instance);
  });
});
