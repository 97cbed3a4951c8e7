// Builds, versions, addresses and list orders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
    slug, coverUrlOn, pickBuild, needsUpdate, noBuildNote, newer, isLocal,
    sortLibrary, sortFriends, storeGames,
} from '../../src/lib.js';

test('slug lowers and folds every other run into one dash, trimming nothing', () => {
    const cases = [
        ['Ember Run', 'ember-run'],
        ['Ember  Run!', 'ember-run-'],
        [' Ember', '-ember'],
        ['Café 2', 'caf-2'],
        ['Cafe 2', 'cafe-2'],
        ['Constructor', 'constructor'],
    ];
    for (const [name, want] of cases) assert.equal(slug(name), want, name);
});

test('coverUrlOn: server paths go to the signed-in server', () => {
    const cases = [
        [{}, ''],
        [{ cover_url: '' }, ''],
        [{ cover_url: 'https://cdn.example/c.png' }, 'https://cdn.example/c.png'],
        [{ cover_url: 'http://x/c.png' }, 'http://x/c.png'],
        [{ cover_url: '/covers/1.png' }, 'http://127.0.0.1:8080/covers/1.png'],
        [{ cover_url: 'data:image/png;base64,AA' }, 'data:image/png;base64,AA'],
    ];
    for (const [g, want] of cases) assert.equal(coverUrlOn(g, 'http://127.0.0.1:8080/'), want);
    assert.equal(coverUrlOn({ cover_url: '/c.png' }, 'http://127.0.0.1:8080'), 'http://127.0.0.1:8080/c.png');
});

const b = (id, channel, platform = 'linux', version = `${id}.0`) => ({ id, channel, platform, version, sha256: `s${id}` });

test('pickBuild takes the highest id on the preferred channel, else of all', () => {
    assert.equal(pickBuild(undefined), null);
    assert.equal(pickBuild([]), null);
    assert.equal(pickBuild([b(7, 'main'), b(9, 'beta')]).id, 7);
    assert.equal(pickBuild([b(3, 'beta'), b(8, 'beta'), b(5, 'beta')]).id, 8);
    assert.equal(pickBuild([b(7, 'main'), b(9, 'beta')], 'beta').id, 9);
    const first = { ...b(4, 'main'), version: 'first' };
    assert.equal(pickBuild([first, b(4, 'main')]).version, 'first');
});

test('needsUpdate compares version and digest exactly', () => {
    const build = { version: '1.0', sha256: 'abc' };
    assert.equal(needsUpdate(undefined, build), true);
    assert.equal(needsUpdate({ version: '1.0', sha256: 'abc' }, build), false);
    assert.equal(needsUpdate({ version: '1.0.0', sha256: 'abc' }, build), true);
    assert.equal(needsUpdate({ version: '1.0', sha256: 'ABC' }, build), true);
});

test('noBuildNote says why a game cannot be installed', () => {
    const cases = [
        ['offered build', [{}, [b(1, 'main')], false, 'linux'], ''],
        ['no builds at all', [null, [], true, 'linux'], 'Not ready to install yet'],
        ['builds absent', [null, undefined, true, 'linux'], 'Not ready to install yet'],
        ['main only for Linux, on Windows, even for a developer', [null, [b(1, 'main', 'linux')], true, 'windows'], 'Not out for Windows yet'],
        ['main only for Windows, on Linux', [null, [b(1, 'main', 'windows')], false, 'linux'], 'Not out for Linux yet'],
        ['beta only, player', [null, [b(2, 'beta')], false, 'linux'], 'Not ready to install yet'],
        ['beta only, developer', [null, [b(2, 'beta'), b(5, 'alpha')], true, 'linux'], 'v5.0 is on alpha: only builds on main can be installed'],
    ];
    for (const [name, args, want] of cases) assert.equal(noBuildNote(...args), want, name);
});

test('newer compares three numeric parts', () => {
    const cases = [
        ['0.10.0', '0.9.0', true],
        ['0.9.0', '0.10.0', false],
        ['1.0', '1.0.0', false],
        ['1.0.0', '1.0', false],
        ['1.2.3.9', '1.2.3', false],
        ['1.2.4-beta', '1.2.3', true],
        ['1.2.3-beta', '1.2.3', false],
        ['x.1', '0.0.9', true],
        ['0.3.0', '0.2.0', true],
        ['', '0.0.1', false],
    ];
    for (const [a, bv, want] of cases) assert.equal(newer(a, bv), want, `${a} vs ${bv}`);
});

test('isLocal reads the host through the URL parser', () => {
    const cases = [
        ['http://127.0.0.1:8080', true],
        ['http://LOCALHOST:8080/', true],
        ['https://localhost', true],
        ['http://[::1]:9000', true],
        ['http://[0:0:0:0:0:0:0:1]/', true],
        ['http://0x7f.0.0.1/', true],
        ['http://2130706433/', true],
        ['http://127.0.0.2/', false],
        ['https://games.example', false],
        ['http://localhost.example/', false],
        ['localhost:8080', false],
        ['not an address', false],
        ['', false],
    ];
    for (const [server, want] of cases) assert.equal(isLocal(server), want, server);
});

test('sortLibrary puts installed games first, then by name ignoring case and accents, stably', () => {
    const games = ['beta', 'Zulu', 'alpha', 'Écho', 'echo', 'Delta'].map((name, i) => ({ id: i, name }));
    const input = structuredClone(games);
    const out = sortLibrary(games, { zulu: { version: '1', sha256: 'x' }, delta: {} });
    assert.deepEqual(out.map((g) => g.name), ['Delta', 'Zulu', 'alpha', 'beta', 'Écho', 'echo']);
    assert.deepEqual(games, input);
    assert.deepEqual(sortLibrary([{ name: 'constructor' }, { name: 'a' }], {}).map((g) => g.name), ['a', 'constructor']);
});

test('sortFriends: playing, then online, then offline, each by display name', () => {
    const friends = [
        { username: 'zed', display_name: '', online: false, playing: null },
        { username: 'amy', display_name: 'Amy', online: true, playing: null },
        { username: 'bo', display_name: 'Bo', online: true, playing: { id: 1, name: 'G' } },
        { username: 'al', display_name: 'Ål', online: false, playing: null },
        { username: 'cy', display_name: 'cy', online: true, playing: null },
    ];
    assert.deepEqual(sortFriends(friends).map((f) => f.username), ['bo', 'amy', 'cy', 'al', 'zed']);
    assert.equal(friends[0].username, 'zed');
});

test('storeGames keeps catalog games not in the library, in catalog order', () => {
    const catalog = [{ id: 3 }, { id: 1 }, { id: 2 }];
    assert.deepEqual(storeGames(catalog, [{ id: 1 }]).map((g) => g.id), [3, 2]);
    assert.deepEqual(storeGames(catalog, catalog), []);
});
