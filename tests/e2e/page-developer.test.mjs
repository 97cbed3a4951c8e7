// The developer view in the real launcher: uploads through the real upload tool (price first, cover
// after, the channel hint) and the account actions, against the development server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from './lib/webdriver.mjs';
import { startDevServer } from './lib/devserver.mjs';
import { endSessionAndServer, pageHelpers, signInThroughForm, startSignedOut } from './lib/page.mjs';

// The smallest valid PNG: one transparent pixel.
const PIXEL_PNG = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
    'base64',
);
const BETA_HINT = '\nIt is on beta: players can install it once it is on main.';

describe('the developer view', () => {
    let dev;
    let session;
    let files;

    const { click, type, text } = pageHelpers(() => session);
    const setField = (id, value) =>
        session.execute('document.getElementById(arguments[0]).value = arguments[1];', id, value);
    const accountRows = () =>
        session.execute(`
            return [...document.querySelectorAll('#user-rows tr')].map((tr) => ({
                name: tr.cells[0].textContent,
                cell: tr.cells[3].textContent,
                buttons: [...tr.cells[3].querySelectorAll('button')].map((b) => b.textContent),
            }));`);
    const clickInRow = (username, label) =>
        session.execute(
            `const row = [...document.querySelectorAll('#user-rows tr')].find((tr) => tr.cells[0].textContent === arguments[0]);
             [...row.cells[3].querySelectorAll('button')].find((b) => b.textContent === arguments[1]).click();`,
            username,
            label,
        );

    // The table reloads after account actions and with every refresh of the views; wait until it
    // has stayed unchanged for a moment before acting on a row.
    const settle = () =>
        session.executeAsync(`
            const rows = document.getElementById('user-rows');
            await new Promise((done) => {
                let timer;
                const watch = new MutationObserver(() => restart());
                const restart = () => {
                    clearTimeout(timer);
                    timer = setTimeout(() => { watch.disconnect(); done(); }, 700);
                };
                watch.observe(rows, { childList: true, subtree: true });
                restart();
            });`);

    async function upload({ game, version, channel, price, cover = '' }) {
        for (const [id, value] of [
            ['up-game', game],
            ['up-version', version],
            ['up-folder', files],
            ['up-launch', ''],
            ['up-price', price],
            ['up-cover', cover],
        ]) {
            await setField(id, value);
        }
        await setField('up-channel', channel);
        await session.execute("document.getElementById('up-status').textContent = '';");
        await click('#upload-form button[type=submit]');
        await waitFor(async () => !['', 'Zipping and uploading…'].includes(await text('up-status')), {
            timeout: 20000,
            what: 'the upload to end',
        });
        // The cover line and the refresh come after the tool's output; wait for the form to settle.
        if (cover) {
            await waitFor(async () => /\n(Cover art uploaded\.|Cover failed: .*)$/.test(await text('up-status')), {
                what: 'the cover outcome',
            });
        }
        return text('up-status');
    }

    before(async () => {
        files = mkdtempSync(join(tmpdir(), 'tovrel-e2e-build-'));
        writeFileSync(join(files, 'moon-lander'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
        writeFileSync(join(files, 'cover.png'), PIXEL_PNG);
        dev = await startDevServer();
        session = await startSignedOut();
        await session.setWindowRect({ width: 1240, height: 820 });
        await signInThroughForm(session, dev);
        await waitFor(() => session.execute("return !document.getElementById('tab-developer').hidden;"), {
            what: 'the Developer tab',
        });
        // Entering the application ends by showing the library once its first refresh is in; only
        // then does a click on the Developer tab stay.
        await waitFor(async () => (await accountRows()).length >= 4, { what: 'the accounts table' });
        await waitFor(() => session.execute("return !document.getElementById('view-library').hidden;"), {
            what: 'the library after sign-in',
        });
        await click('#tab-developer');
    });

    after(async () => {
        await endSessionAndServer(session, dev);
        rmSync(files, { recursive: true, force: true });
    });

    test('an upload to beta ends with the hint; the next upload to main sets the price and the cover', async () => {
        const first = await upload({ game: 'Moon Lander', version: '0.1.0', channel: 'beta', price: '25' });
        assert.ok(first.endsWith(BETA_HINT), JSON.stringify(first));
        assert.notEqual(first, BETA_HINT.slice(1), 'the tool said something');

        const cover = join(files, 'cover.png');
        const second = await upload({ game: 'Moon Lander', version: '0.2.0', channel: 'main', price: '25', cover });
        assert.ok(second.endsWith('\nCover art uploaded.'), JSON.stringify(second));
        assert.ok(!second.includes('It is on'), JSON.stringify(second));

        // The first upload made the game at no price; the second one set it before uploading.
        await click('#tab-store');
        await waitFor(
            () =>
                session.execute(`
                    const tile = [...document.querySelectorAll('#store-tiles .tile')]
                        .find((t) => t.querySelector('.tile-name').textContent === 'Moon Lander');
                    return tile && tile.querySelector('.btn').textContent === 'Buy — 25 kr'
                        && tile.querySelector('.tile-cover').classList.contains('has-image');`),
            { what: 'the priced game with its cover in the store' },
        );
        await click('#tab-developer');
        await session.screenshot('page-developer-upload');
    });

    test('a failing upload shows the message alone', async () => {
        const missing = join(files, 'no-such-folder');
        for (const [id, value] of [
            ['up-game', 'Moon Lander'],
            ['up-version', '0.3.0'],
            ['up-folder', missing],
            ['up-price', ''],
            ['up-cover', ''],
        ]) {
            await setField(id, value);
        }
        await session.execute("document.getElementById('up-status').textContent = '';");
        await click('#upload-form button[type=submit]');
        const outcome = await waitFor(
            async () => {
                const t = await text('up-status');
                return !['', 'Zipping and uploading…'].includes(t) && t;
            },
            { timeout: 20000, what: 'the failed upload' },
        );
        assert.ok(!outcome.includes('It is on'), outcome);
        assert.ok(!outcome.includes('Cover'), outcome);
    });

    test('creating an account, giving it a new password and removing it', async () => {
        await settle();
        const formGap = await session.execute(`
            const table = document.getElementById('users-table').getBoundingClientRect();
            return document.getElementById('user-form').getBoundingClientRect().top - table.bottom;`);
        assert.equal(formGap, 16, 'the create-account form sits 16 px under the table');
        // Nine characters: the form refuses it and nothing is sent.
        await setField('new-username', '');
        await type('#new-username', 'tester');
        await type('#new-password', '123456789');
        await click('#user-form button[type=submit]');
        await new Promise((done) => setTimeout(done, 300));
        assert.equal(await text('user-status'), '');
        assert.ok(!(await accountRows()).some((r) => r.name === 'tester'));

        await type('#new-password', '0');
        await click('#user-form button[type=submit]');
        await waitFor(async () => (await text('user-status')) === 'Account created.', { what: 'the new account' });
        await waitFor(async () => (await accountRows()).some((r) => r.name === 'tester'), { what: 'its row' });
        await settle();
        assert.equal(await session.execute("return document.getElementById('new-username').value;"), '');
        assert.deepEqual((await accountRows()).find((r) => r.name === 'tester').buttons, ['New password', 'Remove']);

        // A password the server refuses brings the resting buttons back with its message.
        await clickInRow('tester', 'New password');
        await session.execute("document.activeElement.value = 'short';");
        await clickInRow('tester', 'Save');
        await waitFor(async () => (await text('user-status')) !== 'Account created.', { what: 'the refusal' });
        await settle();
        assert.match(await text('user-status'), /\S/);
        assert.deepEqual((await accountRows()).find((r) => r.name === 'tester').buttons, ['New password', 'Remove']);

        await clickInRow('tester', 'New password');
        assert.equal(await session.execute('return document.activeElement.placeholder;'), 'at least 10 characters');
        await session.execute("document.activeElement.value = 'a-new-password-1';");
        await clickInRow('tester', 'Save');
        await waitFor(
            async () => (await text('user-status')) === 'tester has a new password and is signed out everywhere.',
            { what: 'the new password' },
        );

        // The row keeps its Save and Cancel until the table is loaded again after the change.
        await waitFor(
            async () => (await accountRows()).find((r) => r.name === 'tester')?.buttons.join() === 'New password,Remove',
            { what: 'the reloaded table' },
        );
        await settle();
        await clickInRow('tester', 'Remove');
        const asked = (await accountRows()).find((r) => r.name === 'tester');
        assert.ok(asked.cell.startsWith('Remove tester and everything of theirs? '), asked.cell);
        assert.deepEqual(asked.buttons, ['Remove', 'Cancel']);
        await clickInRow('tester', 'Cancel');
        assert.deepEqual((await accountRows()).find((r) => r.name === 'tester').buttons, ['New password', 'Remove']);
        await clickInRow('tester', 'Remove');
        await clickInRow('tester', 'Remove');
        await waitFor(async () => (await text('user-status')) === 'tester is removed.', { what: 'the removal' });
        await waitFor(async () => !(await accountRows()).some((r) => r.name === 'tester'), { what: 'the row to go' });
    });
});
