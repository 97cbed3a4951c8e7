// Pure parts of the views: badges, friends notices and the upload tool's command line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { earnedBadges, friendNotices, noticeKeys, vantorArgs, channelHint, newestRead } from '../../src/lib.js';

const titles = (input) => earnedBadges(input).map((b) => b.title);
const base = { library: [], catalog: [], installed: {}, downloadedBytes: 0, createdAt: '2025-05-01 10:00:00' };

test('badges are tested in order, each with its own condition', () => {
    const owned = [{ id: 1, name: 'Ember' }, { id: 2, name: 'Moss' }];
    const installed = { ember: {}, moss: {} };
    const cases = [
        ['nothing', base, []],
        ['empty library, empty catalog', { ...base }, []],
        ['own the catalog', { ...base, library: owned, catalog: owned }, ['Full collector']],
        ['own part of it', { ...base, library: owned, catalog: [...owned, { id: 3 }] }, []],
        ['all installed', { ...base, library: owned, catalog: [...owned, { id: 3 }], installed }, ['Installed everything']],
        ['exactly 10^9 bytes', { ...base, downloadedBytes: 1_000_000_000 }, []],
        ['one byte more', { ...base, downloadedBytes: 1_000_000_001 }, ['Heavy downloader']],
        ['joined 2026', { ...base, createdAt: '2026-03-01 00:00:00' }, ['Early adopter']],
        ['joined 2027', { ...base, createdAt: '2027-01-01 00:00:00' }, []],
        [
            'all four',
            { library: owned, catalog: owned, installed, downloadedBytes: 2 ** 31, createdAt: '2026-01-01' },
            ['Full collector', 'Installed everything', 'Heavy downloader', 'Early adopter'],
        ],
    ];
    for (const [name, input, want] of cases) assert.deepEqual(titles(input), want, name);
    const [full] = earnedBadges({ ...base, library: owned, catalog: owned });
    assert.equal(full.reason, 'You own every game on the server');
});

const friend = (username, extra = {}) => ({ username, display_name: '', online: true, playing: null, joinable: false, ...extra });

test('notices: none for the first list, once per new request or newly joinable friend', () => {
    const game = { id: 4, name: 'Ember' };
    const first = { incoming: [{ username: 'ada', display_name: 'Ada' }], friends: [friend('bo', { playing: game, joinable: true })] };
    assert.deepEqual(friendNotices(null, first), []);
    const known = new Set(noticeKeys(first));
    assert.deepEqual([...known], ['ask ada', 'join bo']);
    assert.deepEqual(friendNotices(known, first), []);

    const later = {
        incoming: [{ username: 'ada', display_name: 'Ada' }, { username: 'cy', display_name: '' }],
        friends: [friend('bo', { playing: game, joinable: true }), friend('dee', { display_name: 'Dee', playing: game, joinable: true })],
    };
    assert.deepEqual(friendNotices(known, later), [
        'cy wants to be friends.',
        'Dee is waiting for a player in Ember. Join from the friends list.',
    ]);
});

test('a friend who stops and starts waiting again is announced again', () => {
    const game = { id: 4, name: 'Ember' };
    const waiting = { incoming: [], friends: [friend('bo', { playing: game, joinable: true })] };
    const playing = { incoming: [], friends: [friend('bo', { playing: game })] };
    const known = new Set(noticeKeys(playing));
    assert.equal(friendNotices(known, waiting).length, 1);
});

test('upload arguments in order, the start file last and only when given', () => {
    const fields = { folder: '/b', game: 'Ember', version: '1.0', platform: 'linux', channel: 'beta', server: 'http://127.0.0.1:8080', token: 't' };
    const plain = ['--file', '/b', '--game', 'Ember', '--version', '1.0', '--platform', 'linux', '--channel', 'beta', '--server', 'http://127.0.0.1:8080', '--token', 't'];
    assert.deepEqual(vantorArgs({ ...fields, launch: '' }), plain);
    assert.deepEqual(vantorArgs({ ...fields, launch: 'run.sh' }), [...plain, '--launch', 'run.sh']);
    assert.equal(channelHint('main'), '');
    assert.equal(channelHint('beta'), '\nIt is on beta: players can install it once it is on main.');
});

test('newestRead: only the read started last may write, whatever order answers arrive in', () => {
    const start = newestRead();
    const first = start();
    assert.equal(first(), true);
    const second = start();
    assert.equal(first(), false, 'an older read answering late is dropped');
    assert.equal(second(), true);
    const other = newestRead()();
    assert.equal(other(), true, 'each list counts its own reads');
    assert.equal(second(), true);
});
