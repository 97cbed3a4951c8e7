// The friends panel and friend profile in the real launcher: notices raised once, friend actions
// and their note, the friend view with its removal, and the lost connection, against the
// development server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from './lib/webdriver.mjs';
import { startDevServer } from './lib/devserver.mjs';
import { endSessionAndServer, pageHelpers, signInThroughForm, startSignedOut } from './lib/page.mjs';

describe('the friends panel', () => {
    let dev;
    let session;

    const { click, type, text, shown } = pageHelpers(() => session);
    const setStatus = (value) => session.execute("document.getElementById('status').textContent = arguments[0];", value);
    const rows = () =>
        session.execute(`
            return [...document.querySelectorAll('#friends-list .friend')].map((row) => ({
                cls: row.className,
                name: row.querySelector('b').textContent,
                buttons: [...row.querySelectorAll('button.btn')].map((b) => b.textContent),
            }));`);
    const headings = () => session.execute("return [...document.querySelectorAll('#friends-list h4')].map((h) => h.textContent);");
    const clickRowButton = (name, label) =>
        session.execute(
            `const row = [...document.querySelectorAll('#friends-list .friend')].find((r) => r.querySelector('b').textContent === arguments[0]);
             [...row.querySelectorAll('button.btn')].find((b) => b.textContent === arguments[1]).click();`,
            name,
            label,
        );
    // Opening the panel always asks the server for the list; closing it first makes a click open it.
    async function reopenPanel() {
        if (await shown('friends')) await click('#friends-close');
        await click('#friends-btn');
    }
    // Another account's action, made straight through the command channel with its own token.
    async function asAccount(username, command, args) {
        const login = await session.invoke('login', { server: dev.url, username, password: dev.password });
        assert.ok('resolved' in login, JSON.stringify(login));
        const answer = await session.invoke(command, { server: dev.url, token: login.resolved.token, ...args });
        assert.ok('resolved' in answer, JSON.stringify(answer));
        return answer.resolved;
    }

    before(async () => {
        dev = await startDevServer();
        session = await startSignedOut();
        await session.setWindowRect({ width: 1240, height: 820 });
        await signInThroughForm(session, dev);
        await waitFor(async () => (await text('friends-count')) !== '', { what: 'the first friends list' });
        // A fourth person to ask for friendship later, created by the developer through a session of
        // its own: the token store is shared with any other launcher running at the same time.
        await asAccount('demo', 'create_user', { username: 'zoe', password: dev.password, role: 'friend' });
    });

    after(async () => {
        await endSessionAndServer(session, dev);
    });

    test('the first list after sign-in raises no notice; a new request raises one, once', async () => {
        assert.equal(await text('status'), '');
        assert.equal(await text('friends-asks'), '1');

        await asAccount('zoe', 'friend_do', { what: 'add', who: 'demo' });
        await reopenPanel();
        await waitFor(async () => (await text('friends-asks')) === '2', { what: 'the second request' });
        assert.equal(await text('status'), 'zoe wants to be friends.');
        assert.deepEqual((await rows()).slice(0, 2).map((r) => [r.name, r.buttons]), [
            ['Ada', ['Accept', 'No']],
            ['zoe', ['Accept', 'No']],
        ]);

        // The panel draws its list anew once the server's answer is in; wait for that redraw.
        await setStatus('quiet');
        await session.execute("for (const e of document.getElementById('friends-list').children) e.dataset.drawn = 'before';");
        await reopenPanel();
        await waitFor(
            () =>
                session.execute(`const list = document.getElementById('friends-list');
                    return list.children.length > 0 && !list.querySelector('[data-drawn]');`),
            { what: 'the list drawn again' },
        );
        assert.equal(await text('status'), 'quiet');
    });

    test('a request row opens no profile, a friend row does', async () => {
        const kinds = await session.execute(
            "return [...document.querySelectorAll('#friends-list .friend-open')].map((e) => e.tagName);",
        );
        assert.deepEqual(kinds, ['DIV', 'DIV', 'BUTTON', 'BUTTON']);
    });

    test('one click takes the whole friend code; Copy reads Copied, then Copy again', async () => {
        const code = await text('my-code');
        assert.match(code, /\S/);
        await session.execute('window.getSelection().removeAllRanges();');
        await click('#my-code');
        assert.equal(await session.execute('return window.getSelection().toString();'), code);

        // The label changes once the clipboard has taken the code, and comes back on a real
        // 1500 ms timer: record each label it shows so a short one is not missed between polls.
        await session.execute(`
            window.__copyLabels = [];
            const label = document.getElementById('copy-code');
            new MutationObserver(() => window.__copyLabels.push(label.textContent))
                .observe(label, { childList: true, characterData: true, subtree: true });`);
        await click('#copy-code');
        await waitFor(async () => (await session.execute('return window.__copyLabels.join();')) === 'Copied,Copy', {
            what: 'the Copied label and then Copy again',
        });
    });

    test('accepting names the new friend; an empty add sends nothing; adding asks and waits', async () => {
        await clickRowButton('zoe', 'Accept');
        await waitFor(async () => (await text('status')) === 'You and zoe are friends now.', { what: 'the accept' });
        assert.equal(await shown('add-status'), false);
        assert.equal(await text('friends-asks'), '1');

        await click('#add-friend button[type=submit]');
        assert.equal(await session.execute('return document.activeElement.id;'), 'add-who');
        assert.equal(await shown('add-status'), false);

        await type('#add-who', '  ada  ');
        await click('#add-friend button[type=submit]');
        // ada had asked already, so asking back makes friends at once.
        await waitFor(async () => (await text('add-status')) === 'You are friends now.', { what: 'the add note' });
        // The field empties once the refreshed list is in.
        await waitFor(async () => (await session.execute('return document.getElementById("add-who").value;')) === '', {
            what: 'the add field to empty',
        });
        assert.equal(await shown('friends-asks'), false);

        // When the refusal note shows and when it hides, by the page's own clock.
        await session.execute(`
            const note = document.getElementById('add-status');
            const times = (window.__noteTimes = {});
            new MutationObserver(() => {
                const now = performance.now();
                if (times.shown === undefined && note.className === 'error' && !note.hidden) times.shown = now;
                if (times.shown !== undefined && times.hidden === undefined && note.hidden) times.hidden = now;
            }).observe(note, { attributes: true, childList: true, characterData: true, subtree: true });`);
        await type('#add-who', 'nobody-by-that-name');
        await click('#add-friend button[type=submit]');
        await waitFor(async () => (await session.execute("return document.getElementById('add-status').className;")) === 'error', {
            what: 'the refusal under the add field',
        });
        assert.notEqual(await text('add-status'), '');
        assert.equal(await session.execute('return document.getElementById("add-who").value;'), 'nobody-by-that-name');
        // The note hides 8000 ms after the last action: a real timer, so this test waits about eight
        // seconds. A loaded machine can only make it hide later, never sooner.
        const times = await waitFor(
            () => session.execute('return window.__noteTimes.hidden === undefined ? null : window.__noteTimes;'),
            { timeout: 20000, what: 'the note to hide' },
        );
        assert.ok(times.hidden - times.shown >= 7500, `hidden ${Math.round(times.hidden - times.shown)} ms after it showed`);
    });

    test('the friend view shows the live state with Join, and returns to the library when the friend is removed', async () => {
        await session.execute(
            "[...document.querySelectorAll('#friends-list button.friend-open')].find((b) => b.textContent.includes('Mira')).click();",
        );
        await waitFor(() => shown('view-friend'), { what: 'the friend view' });
        assert.equal(await shown('friends'), false);
        assert.equal(await text('friend-name'), 'Mira');
        assert.equal(await text('friend-avatar'), 'MK');
        assert.match(await text('friend-since'), /^mira · member since \d{4}-\d{2}-\d{2}$/);
        assert.equal(await text('friend-state'), 'Waiting for a player in Star Hopper');
        assert.equal(await session.execute("return document.getElementById('friend-state').className;"), 'badge playing');
        assert.equal(await shown('friend-join'), true);
        const games = await session.execute("return [...document.querySelectorAll('#friend-games li')].map((li) => li.textContent);");
        assert.ok(games.some((g) => g.startsWith('Star Hopper')), JSON.stringify(games));
        assert.ok((await session.execute("return [...document.querySelectorAll('#view-library, #view-store, #view-profile')].every((v) => v.hidden);")));
        await session.screenshot('page-friend-profile');

        await click('#friend-remove');
        assert.equal(await text('friend-sure-text'), 'Remove Mira as a friend?');
        assert.equal(await shown('friend-remove'), false);
        await click('#friend-remove-no');
        assert.equal(await shown('friend-sure'), false);
        assert.equal(await shown('friend-remove'), true);
        await click('#friend-remove');
        await click('#friend-remove-yes');
        await waitFor(async () => (await text('status')) === 'Mira is not a friend any more.', { what: 'the removal' });
        await waitFor(() => shown('view-library'), { what: 'the library tab' });
        assert.equal(await shown('view-friend'), false);
    });

    test('a lost connection marks everyone offline and removes every Join', async () => {
        await asAccount('mira', 'friend_do', { what: 'add', who: 'demo' });
        await reopenPanel();
        await waitFor(async () => (await rows()).some((r) => r.name === 'Mira' && r.buttons.includes('Accept')), {
            what: 'her request',
        });
        await clickRowButton('Mira', 'Accept');
        await waitFor(async () => (await text('status')) === 'You and Mira are friends now.', { what: 'the accept' });
        await waitFor(async () => (await rows()).some((r) => r.buttons.includes('Join')), { what: 'a Join button' });
        await dev.stop();
        dev = null;
        await reopenPanel();
        await waitFor(async () => (await text('friends-count')) === 'no connection', { what: 'the lost state' });
        const after = await rows();
        assert.ok(after.length > 0);
        assert.ok(after.every((r) => !r.buttons.includes('Join')), JSON.stringify(after));
        assert.deepEqual(await headings(), ['Offline']);
        assert.equal(await shown('app'), true);
        await session.screenshot('page-friends-lost');
    });
});
