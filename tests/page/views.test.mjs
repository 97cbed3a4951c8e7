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

test('newestRead: the newest read that succeeded wins, whatever order the answers come in', () => {
    // Each case starts reads 1, 2, ... and then settles them in the order given: a number is a
    // read that succeeded, a negative one a read that failed; `applied` lists the reads whose
    // answers were taken, in the order they were taken.
    const cases = [
        { reads: 2, settle: [1, 2], applied: [1, 2], why: 'answers in order' },
        { reads: 2, settle: [2, 1], applied: [2], why: 'an older answer arriving late is dropped' },
        { reads: 2, settle: [-2, 1], applied: [1], why: 'a newer read that failed first' },
        { reads: 2, settle: [1, -2], applied: [1], why: 'a newer read that failed last' },
        { reads: 3, settle: [3, -2, 1], applied: [3], why: 'the newest answered before the rest' },
        { reads: 3, settle: [1, -3, 2], applied: [1, 2], why: 'the newest failed, the middle one wins' },
        { reads: 3, settle: [-3, 2, 1], applied: [2], why: 'after the newest failed, the older two race' },
        { reads: 2, settle: [-1, -2], applied: [], why: 'both failed' },
    ];
    for (const { reads, settle, applied, why } of cases) {
        const start = newestRead();
        const succeeded = Array.from({ length: reads }, () => start());
        const taken = [];
        for (const read of settle) {
            if (read > 0 && succeeded[read - 1]()) taken.push(read);
        }
        assert.deepEqual(taken, applied, why);
    }
    // A read started after the others settled is applied as the newest.
    const start = newestRead();
    const first = start();
    assert.equal(first(), true);
    assert.equal(start()(), true);

    // Each list counts its own reads.
    const lists = newestRead();
    const older = lists();
    lists()();
    assert.equal(older(), false);
    assert.equal(newestRead()()(), true, 'another list is not held back');
});
