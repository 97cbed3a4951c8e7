// Formatting helpers: sizes, prices, play time, ages and activity entries in words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fmtBytes, fmtPrice, fmtHours, timeAgo, activityLabel, friendState, letters, esc, progressLabel } from '../../src/lib.js';

const table = (fn, cases) => {
    for (const [input, want] of cases) assert.equal(fn(input), want, `input ${JSON.stringify(input)}`);
};

test('fmtBytes scales by 1024 with one decimal below 100', () => {
    table(fmtBytes, [
        [0, '0 B'],
        [undefined, '0 B'],
        ['2048', '0 B'],
        [NaN, '0 B'],
        [512, '512 B'],
        [1023, '1023 B'],
        [1023.6, '1024 B'],
        [1024, '1.0 KB'],
        [1536, '1.5 KB'],
        [102400, '100 KB'],
        [153600, '150 KB'],
        [1048576, '1.0 MB'],
        [2 ** 50, '1024 TB'],
    ]);
});

test('fmtPrice reads kronor, two decimals only when not whole', () => {
    table(fmtPrice, [
        [0, 'Free'],
        [undefined, 'Free'],
        [1, '0.01 kr'],
        [1250, '12.50 kr'],
        [9900, '99 kr'],
    ]);
});

test('fmtHours', () => {
    table(fmtHours, [
        [0, '0s'],
        [59, '59s'],
        [60, '1m'],
        [3599, '59m'],
        [3600, '1h 0m'],
        [7200, '2h 0m'],
        [7380, '2h 3m'],
    ]);
});

test('timeAgo against a fixed clock', () => {
    const now = Date.parse('2026-12-31T12:00:00Z');
    const cases = [
        ['2026-12-31 12:00:00', 'just now'],
        ['2026-12-31 11:59:01', 'just now'],
        ['2026-12-31 11:59:00', '1m ago'],
        ['2026-12-31 10:59:00', '1h ago'],
        ['2026-12-30 12:00:01', '23h ago'],
        ['2026-12-28 11:00:00', '3d ago'],
        ['2026-12-31 12:00:01', ''],
        ['2026-12-31 11:00:00Z', ''],
        ['not a time', ''],
        [undefined, ''],
    ];
    for (const [ts, want] of cases) assert.equal(timeAgo(ts, now), want, `stamp ${ts}`);
});

test('activityLabel per kind, with an em dash before the detail', () => {
    table(activityLabel, [
        [{ kind: 'install', game: 'Ember', detail: 'v1.2' }, 'Installed Ember — v1.2'],
        [{ kind: 'install', game: 'Ember' }, 'Installed Ember'],
        [{ kind: 'play', game: 'Ember', detail: '12m' }, 'Played Ember — 12m'],
        [{ kind: 'play', detail: '' }, 'Played '],
        [{ kind: 'added', game: 'Ember', detail: 'x' }, 'Added Ember to the library'],
        [{ kind: 'added', detail: 'Gone game' }, 'Added Gone game to the library'],
        [{ kind: 'bought', detail: 'Ember' }, 'Bought Ember'],
        [{ kind: 'joined', game: '', detail: 'with Ada' }, 'joined: with Ada'],
    ]);
});

test('friendState words', () => {
    const playing = { id: 3, name: 'Ember' };
    table(friendState, [
        [{ online: true, playing, joinable: true }, 'Waiting for a player in Ember'],
        [{ online: true, playing, joinable: false }, 'Playing Ember'],
        [{ online: false, playing: null, joinable: true }, 'Offline'],
        [{ online: true, playing: null }, 'Online'],
        [{ online: false, playing: null }, 'Offline'],
    ]);
});

test('letters takes the avatar, else the first whole character of the name', () => {
    const cases = [
        [['AB', 'ada'], 'AB'],
        [['', 'ada'], 'A'],
        [['', 'ärla'], 'Ä'],
        [['', '𝒜lex'], '𝒜'],
        [['', ''], '?'],
        [[undefined, undefined], '?'],
    ];
    for (const [[avatar, name], want] of cases) assert.equal(letters(avatar, name), want);
});

test('esc replaces the five markup characters', () => {
    assert.equal(esc(`<a href="x" title='y'>&</a>`), '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
    assert.equal(esc(42), '42');
    assert.equal(esc(null), '');
});

test('progressLabel: speed after one second, time left while bytes remain', () => {
    const MB = 1024 * 1024;
    assert.equal(progressLabel(0, 0, 10 * MB, 0.5), 'Downloading… 0% (0 B / 10.0 MB)');
    assert.equal(progressLabel(10, MB, 10 * MB, 1), 'Downloading… 10% (1.0 MB / 10.0 MB)');
    assert.equal(progressLabel(42, 4.2 * MB, 10 * MB, 3), 'Downloading… 42% (4.2 MB / 10.0 MB) · 1.4 MB/s · 5s left');
    assert.equal(progressLabel(100, 10 * MB, 10 * MB, 4), 'Downloading… 100% (10.0 MB / 10.0 MB) · 2.5 MB/s');
    // 61 seconds left, at 1 KB/s
    assert.equal(progressLabel(50, 2048, 2048 + 61 * 1024, 2), 'Downloading… 50% (2.0 KB / 63.0 KB) · 1.0 KB/s · 2 min left');
    assert.equal(progressLabel(50, 2048, 2048 + 60 * 1024, 2), 'Downloading… 50% (2.0 KB / 62.0 KB) · 1.0 KB/s · 1 min left');
    assert.equal(progressLabel(50, 2048, 2048 + 59.5 * 1024, 2), 'Downloading… 50% (2.0 KB / 61.5 KB) · 1.0 KB/s · 60s left');
});
