// The page in the real launcher against the development server's demo content: sign-in, library,
// install and start, uninstall, store, profile, friends, developer view, sign-out and a refused token.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './lib/webdriver.mjs';
import { startDevServer } from './lib/devserver.mjs';
import { endSessionAndServer, pageHelpers, startSignedOut } from './lib/page.mjs';

describe('the page', () => {
    let dev;
    let session;

    const { click, type, text, shown, texts } = pageHelpers(() => session);
    const untilText = (id, want, timeout = 10000) =>
        waitFor(async () => (await text(id)) === want, { timeout, what: `#${id} to read "${want}"` });
    const gameFolder = (name) =>
        join(session.home, 'data', 'com.pendrix.tovrel-launcher', 'tovrel', 'games', name);

    // Every text the status bar shows, in order, so passing texts are not missed between polls.
    const watchStatus = () =>
        session.execute(`
            window.__statusSeen = [];
            const el = document.getElementById('status');
            new MutationObserver(() => window.__statusSeen.push(el.textContent))
                .observe(el, { childList: true, characterData: true, subtree: true });`);
    const statusSeen = () => session.execute('return window.__statusSeen;');

    async function signIn(username) {
        await session.execute(`
            const details = document.querySelector('.advanced');
            details.open = true;
            for (const id of ['server', 'username', 'password']) document.getElementById(id).value = '';`);
        await type('#server', dev.url);
        await type('#username', username);
        await type('#password', dev.password);
        await click('#login-btn');
        await waitFor(() => shown('app'), { what: 'the application after sign-in' });
        await waitFor(async () => (await texts('#tiles .tile-name')).length > 0, { what: 'the library tiles' });
    }

    before(async () => {
        dev = await startDevServer();
        // The demo game quits at once, so the play report and "game-closed" follow quickly.
        session = await startSignedOut({ env: { TOVREL_DEMO_GAME_SECONDS: '0' } });
        await session.setWindowRect({ width: 1240, height: 820 });
    });

    after(async () => {
        await endSessionAndServer(session, dev);
    });

    test('a first start shows the sign-in view; signing in shows the name from the answer of the server', async () => {
        assert.equal(await shown('login'), true);
        assert.equal(await shown('app'), false);
        await session.screenshot('page-sign-in');
        await signIn('  demo ');
        assert.equal(await text('who-name'), 'demo');
        assert.equal(await session.execute("return localStorage.getItem('tovrel.username');"), 'demo');
        assert.equal(await session.execute("return localStorage.getItem('tovrel.server');"), dev.url);
        assert.equal(await shown('tab-developer'), true);
    });

    test('the library lists the demo games by name with the first one selected', async () => {
        assert.deepEqual(await texts('#tiles .tile-name'), ['Crypt Crawler', 'Pixel Drift']);
        assert.deepEqual(await texts('#game-list .entry'), ['Crypt Crawler', 'Pixel Drift']);
        assert.equal(await text('detail-name'), 'Crypt Crawler');
        assert.equal(await text('detail-status'), 'Not installed');
        assert.equal(await shown('install-btn'), true);
        assert.match(await text('detail-hint'), /^\d+ B to download$|^[\d.]+ KB to download$/);
        // The sidebar entry is marked active and the tile selected, each with its own class only.
        const marks = await session.execute(`
            return [...document.querySelectorAll('#tiles .tile, #game-list .entry')].map((e) => e.className);`);
        assert.deepEqual(marks, ['entry active', 'entry', 'tile selected', 'tile']);
        await session.screenshot('page-library');
    });

    test('a search without a match says so and the detail keeps the selected game', async () => {
        const search = async (value) => {
            await session.execute("const s = document.getElementById('lib-search'); s.value = ''; s.dispatchEvent(new Event('input'));");
            if (value) await type('#lib-search', value);
        };
        await search('  ZZZ ');
        await untilText('lib-empty', 'No games match your search.');
        assert.equal(await shown('lib-empty'), true);
        assert.deepEqual(await texts('#tiles .tile'), []);
        assert.equal(await shown('detail'), true);
        assert.equal(await text('detail-name'), 'Crypt Crawler');
        await search(' PIXEL ');
        await waitFor(async () => (await texts('#tiles .tile-name')).join() === 'Pixel Drift', { what: 'the filter' });
        assert.equal(await shown('lib-empty'), false);
        await search('');
        await waitFor(async () => (await texts('#tiles .tile-name')).length === 2, { what: 'the whole library again' });
    });

    test('the profile shows the demo account and its numbers', async () => {
        await click('#tab-profile');
        assert.equal(await shown('view-profile'), true);
        assert.equal(await text('profile-name'), 'Demo Developer');
        assert.equal(await text('profile-avatar'), 'DD');
        assert.equal(await text('profile-role'), 'Developer');
        assert.match(await text('profile-since'), /^Member since \d{4}-\d{2}-\d{2}$/);
        assert.equal(await text('stat-owned'), '2');
        assert.equal(await text('stat-installed'), '0');
        assert.equal(await text('stat-downloaded'), '0 B');
        assert.equal(await text('stat-updates'), '0');
        const year = (await text('profile-since')).slice('Member since '.length, 'Member since '.length + 4);
        const badges = await texts('#badges .badge-title');
        assert.deepEqual(badges, year === '2026' ? ['Early adopter'] : []);
        assert.ok((await texts('#activity-feed li')).some((t) => t.startsWith('Bought Crypt Crawler')));
        await session.screenshot('page-profile');
    });

    test('the profile form keeps what is typed through a refresh and saves it', async () => {
        await click('#edit-profile-btn');
        assert.equal(await shown('profile-form'), true);
        assert.equal(await session.execute("return document.getElementById('profile-display-name').value;"), 'Demo Developer');
        await session.execute("document.getElementById('profile-display-name').value = '';");
        await type('#profile-display-name', '  Demo Dev  ');
        // The refresh the tab starts draws the library anew; the tiles of before carry a mark.
        await session.execute("for (const e of document.querySelectorAll('#tiles .tile')) e.dataset.drawn = 'before';");
        await click('#tab-library');
        await waitFor(
            async () =>
                (await text('status')) === '' &&
                (await session.execute(`return document.querySelectorAll('#tiles .tile').length === 2
                    && !document.querySelector('#tiles [data-drawn]');`)),
            { what: 'the refresh' },
        );
        await click('#tab-profile');
        assert.equal(await session.execute("return document.getElementById('profile-display-name').value;"), '  Demo Dev  ');
        await click('#profile-form button[type=submit]');
        await untilText('status', 'Profile saved.');
        assert.equal(await shown('profile-form'), false);
        await untilText('profile-name', 'Demo Dev');

        // Two different new passwords are caught in the page.
        await click('#password-btn');
        await type('#pw-old', dev.password);
        await type('#pw-new', 'first-new-password');
        await type('#pw-again', 'other-new-password');
        await click('#password-form button[type=submit]');
        await untilText('pw-status', 'The two new passwords are not the same.');
        assert.equal(await shown('password-form'), true);
        await click('#password-btn');
        assert.equal(await shown('password-form'), false);
    });

    test('the friends panel shows the demo friends in their groups, Join only for the waiting one', async () => {
        await click('#friends-btn');
        await waitFor(async () => (await texts('#friends-list h4')).length > 0, { what: 'the friends groups' });
        assert.deepEqual(await texts('#friends-list h4'), ['Want to be friends', 'Online', 'Offline']);
        const rows = await session.execute(`
            return [...document.querySelectorAll('#friends-list .friend')].map((row) => ({
                cls: row.className,
                name: row.querySelector('b').textContent,
                state: row.querySelector('.state').textContent,
                buttons: [...row.querySelectorAll('button.btn')].map((b) => b.textContent),
            }));`);
        assert.deepEqual(rows, [
            { cls: 'friend', name: 'Ada', state: 'ada', buttons: ['Accept', 'No'] },
            { cls: 'friend online playing', name: 'Mira', state: 'Waiting for a player in Star Hopper', buttons: ['Join'] },
            { cls: 'friend offline', name: 'Jonas', state: 'Offline', buttons: [] },
        ]);
        assert.equal(await text('friends-count'), '1 online');
        assert.equal(await text('friends-asks'), '1');
        assert.notEqual(await text('my-code'), '');
        await session.screenshot('page-friends');
        await click('#friends-close');
        assert.equal(await shown('friends'), false);
    });

    test('the developer view lists the accounts, with no Remove on the own row', async () => {
        await click('#tab-developer');
        await waitFor(async () => (await texts('#user-rows tr')).length >= 4, { what: 'the accounts table' });
        const rows = await session.execute(`
            return [...document.querySelectorAll('#user-rows tr')].map((tr) => [
                tr.cells[0].textContent, tr.cells[1].textContent,
                [...tr.cells[3].querySelectorAll('button')].map((b) => b.textContent).join(',')]);`);
        assert.deepEqual(rows.find((r) => r[0] === 'demo'), ['demo', 'developer', 'New password']);
        assert.deepEqual(rows.find((r) => r[0] === 'mira'), ['mira', 'friend', 'New password,Remove']);
        // The version check fills the invitation; its button never shows for a server on this PC.
        await waitFor(async () => (await text('invite')).startsWith('Friends get Tovrel at '), { what: 'the invitation' });
        assert.equal(await shown('new-version'), false);
        await session.screenshot('page-developer');
    });

    test('installing shows the progress, records the build and starts the game', async () => {
        await click('#tab-library');
        await session.execute(`
            window.__progress = [];
            const fill = document.getElementById('progress-fill');
            const label = document.getElementById('progress-label');
            const note = () => window.__progress.push([fill.style.width, label.textContent]);
            new MutationObserver(note).observe(fill, { attributes: true });
            new MutationObserver(note).observe(label, { childList: true, characterData: true, subtree: true });`);
        await watchStatus();
        // The watcher lets a game go before it sends "game-closed"; the next test waits for that.
        await session.executeAsync(`
            window.__gamesClosed = 0;
            await window.__SHELL__.listen('game-closed', () => { window.__gamesClosed += 1; });`);
        await session.execute(`
            [...document.querySelectorAll('#game-list .entry')].find((e) => e.textContent === 'Pixel Drift').click();`);
        assert.equal(await text('detail-name'), 'Pixel Drift');
        await click('#install-btn');
        await waitFor(async () => (await statusSeen()).includes('Started Pixel Drift.'), {
            timeout: 20000,
            what: 'the game to start',
        });
        const seen = await statusSeen();
        assert.ok(seen.indexOf('Installed Pixel Drift v1.0.0.') < seen.indexOf('Started Pixel Drift.'), seen.join(' | '));
        const progress = await session.execute('return window.__progress;');
        assert.ok(progress.some(([, label]) => label.startsWith('Downloading…')), JSON.stringify(progress));
        assert.ok(progress.some(([width]) => width === '100%'), JSON.stringify(progress));
        assert.equal(await shown('progress'), false);

        const installed = await session.execute("return JSON.parse(localStorage.getItem('tovrel.installed'));");
        assert.deepEqual(Object.keys(installed), ['pixel-drift']);
        assert.equal(installed['pixel-drift'].version, '1.0.0');
        assert.notEqual(await session.execute("return localStorage.getItem('tovrel.downloaded');"), null);
        const log = join(gameFolder('pixel-drift'), 'last-run.log');
        await waitFor(() => existsSync(log), { what: 'the game to leave its log' });
        assert.match(readFileSync(log, 'utf8'), /TOVREL_TICKET=\S+/);

        // Installed games come first, whatever their names.
        await waitFor(async () => (await texts('#tiles .tile-name'))[0] === 'Pixel Drift', { what: 'the new order' });
        assert.deepEqual(await texts('#game-list .entry'), ['Pixel Drift●', 'Crypt Crawler']);
        assert.equal(await text('detail-status'), 'Installed v1.0.0');
        assert.equal(await shown('play-btn'), true);
        assert.equal(await shown('install-btn'), false);
    });

    test('uninstalling asks first and keeps the game in the library', async () => {
        // The demo game may still be closing, and a running game is not uninstalled: wait until
        // its watcher has let it go.
        await waitFor(() => session.execute('return window.__gamesClosed > 0;'), {
            timeout: 20000,
            what: 'the game to close',
        });
        await click('#uninstall-btn');
        assert.equal(await shown('uninstall-ask'), true);
        assert.equal(await text('uninstall-question'), 'Uninstall Pixel Drift? It stays in your library.');
        await click('#uninstall-no');
        assert.equal(await shown('uninstall-ask'), false);
        await click('#uninstall-btn');
        await click('#uninstall-yes');
        await untilText('status', 'Uninstalled Pixel Drift. It stays in your library.');
        assert.equal(existsSync(gameFolder('pixel-drift')), false);
        assert.deepEqual(await session.execute("return JSON.parse(localStorage.getItem('tovrel.installed'));"), {});
        await waitFor(async () => (await text('detail-status')) === 'Not installed', { what: 'the redrawn detail' });
        assert.deepEqual(await texts('#tiles .tile-name'), ['Crypt Crawler', 'Pixel Drift']);
        assert.equal(await shown('install-btn'), true);
    });

    test('the store lists what is not owned and adds a free game to the library', async () => {
        await click('#tab-store');
        await waitFor(async () => (await texts('#store-tiles .tile-name')).length === 2, { what: 'the store' });
        assert.deepEqual(await texts('#store-tiles .tile-name'), ['Star Hopper', 'Tiny Tactics']);
        assert.deepEqual(await texts('#store-tiles .btn'), ['Add to library', 'Buy — 29 kr']);
        await session.execute(`
            [...document.querySelectorAll('#store-tiles .tile')].find((t) => t.textContent.includes('Star Hopper'))
                .querySelector('.btn').click();`);
        await untilText('status', 'Added Star Hopper to your library.');
        await waitFor(() => shown('view-library'), { what: 'the library tab' });
        await waitFor(async () => (await texts('#tiles .tile-name')).includes('Star Hopper'), { what: 'the new game' });
    });

    test('joining the waiting friend installs her game and starts it with her name', async () => {
        await watchStatus();
        await click('#friends-btn');
        await waitFor(async () => (await texts('#friends-list .btn')).includes('Join'), { what: 'the Join button' });
        await session.execute(
            "[...document.querySelectorAll('#friends-list .btn')].find((b) => b.textContent === 'Join').click();",
        );
        await waitFor(async () => (await statusSeen()).includes('Joining Mira in Star Hopper.'), {
            timeout: 20000,
            what: 'the join',
        });
        assert.equal(await shown('friends'), false);
        const log = join(gameFolder('star-hopper'), 'last-run.log');
        await waitFor(() => existsSync(log), { what: 'the game to leave its log' });
        // The friend's name travels in the ticket request; the game only learns that it joins.
        assert.match(readFileSync(log, 'utf8'), /TOVREL_JOIN=1/);
    });

    test('signing out keeps the server address and the user name', async () => {
        await click('#signout');
        assert.equal(await shown('login'), true);
        assert.equal(await shown('app'), false);
        assert.equal(await session.execute("return document.getElementById('server').value;"), dev.url);
        assert.equal(await session.execute("return document.getElementById('username').value;"), '  demo ');
        assert.equal(await session.execute("return document.getElementById('password').value;"), '');
        assert.equal(await shown('login-error'), false);
        assert.equal(await session.execute("return localStorage.getItem('tovrel.server');"), dev.url);
        assert.equal(await session.execute("return localStorage.getItem('tovrel.username');"), null);
        // The page forgets the kept token without waiting for the answer.
        await waitFor(async () => (await session.invoke('load_token')).resolved === '', { what: 'the kept token to go' });
    });

    test('a token left in web storage by an earlier launcher moves to the kept token at boot', async () => {
        const answer = await session.invoke('login', { server: dev.url, username: 'demo', password: dev.password });
        const token = answer.resolved.token;
        assert.ok(token);
        await session.execute("localStorage.setItem('tovrel.token', arguments[0]); location.reload();", token);
        await session.waitForPage();
        await waitFor(() => shown('app'), { what: 'the application from the handed-over token' });
        assert.equal(await session.execute("return localStorage.getItem('tovrel.token');"), null);
        assert.deepEqual(await session.invoke('load_token'), { resolved: token });
        await waitFor(async () => (await texts('#tiles .tile-name')).length > 0, { what: 'the library tiles' });
        await click('#signout');
        assert.equal(await shown('login'), true);
    });

    test('a kept token the server no longer knows ends the session at the first refresh', async () => {
        await signIn('demo');
        // The page keeps the token without waiting for the answer.
        const kept = await waitFor(
            async () => {
                const answer = await session.invoke('load_token');
                return answer.resolved ? answer : null;
            },
            { what: 'the kept token' },
        );
        // Signed out elsewhere: the server forgets the token behind the page's back.
        assert.ok('resolved' in (await session.invoke('logout', { server: dev.url, token: kept.resolved })));
        await session.execute('location.reload();');
        await session.waitForPage();
        await waitFor(async () => (await shown('login-error')) && (await shown('login')), {
            what: 'the sign-in view after the refused token',
        });
        assert.equal(await text('login-error'), 'You were signed out. Sign in again.');
        assert.equal(await shown('app'), false);
    });
});
