// Web storage helpers over an in-memory storage with the Web Storage interface.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
    loadSettings, saveSettings, clearSettings, loadInstalled, saveInstalled, downloadedBytes, addDownloaded,
} from '../../src/lib.js';

class MemoryStorage {
    #items = new Map();
    getItem(k) { return this.#items.has(k) ? this.#items.get(k) : null; }
    setItem(k, v) { this.#items.set(k, String(v)); }
    removeItem(k) { this.#items.delete(k); }
    has(k) { return this.#items.has(k); }
}

const BUILT_IN = 'https://play.tovrel.example';
let store;
beforeEach(() => {
    store = new MemoryStorage();
    globalThis.localStorage = store;
});

test('settings round trip; the built-in address is never stored', () => {
    assert.deepEqual(loadSettings(BUILT_IN), { server: BUILT_IN, username: '', role: '' });
    saveSettings({ server: 'http://127.0.0.1:8080', username: 'Ada', role: 'developer' }, BUILT_IN);
    assert.deepEqual(loadSettings(BUILT_IN), { server: 'http://127.0.0.1:8080', username: 'Ada', role: 'developer' });

    saveSettings({ server: BUILT_IN, username: 'Ada', role: 'friend' }, BUILT_IN);
    assert.equal(store.has('tovrel.server'), false);
    assert.equal(loadSettings('https://new.example').server, 'https://new.example');

    saveSettings({ server: `${BUILT_IN}/`, username: 'Ada', role: 'friend' }, BUILT_IN);
    assert.equal(store.getItem('tovrel.server'), `${BUILT_IN}/`);
});

test('clearSettings forgets the user but keeps the server', () => {
    saveSettings({ server: 'http://localhost:8080', username: 'Ada', role: 'friend' }, BUILT_IN);
    clearSettings();
    assert.deepEqual(loadSettings(BUILT_IN), { server: 'http://localhost:8080', username: '', role: '' });
});

test('an empty stored server counts as none', () => {
    store.setItem('tovrel.server', '');
    assert.equal(loadSettings(BUILT_IN).server, BUILT_IN);
});

test('installed map round trip and unreadable values', () => {
    assert.deepEqual(loadInstalled(), {});
    const map = { 'ember-run': { version: '1.0', sha256: 'ab' } };
    saveInstalled(map);
    assert.deepEqual(loadInstalled(), map);
    for (const bad of ['{not json', '[1,2]', 'null', '42', '"text"']) {
        store.setItem('tovrel.installed', bad);
        assert.deepEqual(loadInstalled(), {}, bad);
    }
});

test('downloaded counter only grows and reads unreadable values as 0', () => {
    assert.equal(downloadedBytes(), 0);
    addDownloaded(1000);
    addDownloaded(2500);
    assert.equal(downloadedBytes(), 3500);
    for (const [stored, want] of [['', 0], ['abc', 0], ['12abc', 0], ['1e3', 1000], ['  ', 0]]) {
        store.setItem('tovrel.downloaded', stored);
        assert.equal(downloadedBytes(), want, stored);
    }
});

test('without any storage reads give defaults and writes do nothing', () => {
    delete globalThis.localStorage;
    assert.deepEqual(loadSettings(BUILT_IN), { server: BUILT_IN, username: '', role: '' });
    saveSettings({ server: 'x', username: 'y', role: 'z' }, BUILT_IN);
    clearSettings();
    saveInstalled({ a: {} });
    assert.deepEqual(loadInstalled(), {});
    assert.equal(downloadedBytes(), 0);
});

test('a storage that refuses access behaves like none', () => {
    Object.defineProperty(globalThis, 'localStorage', {
        configurable: true,
        get() { throw new Error('SecurityError'); },
    });
    try {
        assert.deepEqual(loadSettings(BUILT_IN), { server: BUILT_IN, username: '', role: '' });
        saveInstalled({ a: {} });
        assert.deepEqual(loadInstalled(), {});
    } finally {
        delete globalThis.localStorage;
    }
});
