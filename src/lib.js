// The page's self-contained helpers: formatting, builds and versions, list orders, web storage.
// Nothing here touches the shell or the document, so every helper also runs under Node.

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function fmtBytes(n) {
    if (typeof n !== 'number' || !Number.isFinite(n) || n === 0) return '0 B';
    let value = n;
    let unit = 0;
    while (value >= 1024 && unit < UNITS.length - 1) {
        value /= 1024;
        unit += 1;
    }
    const text = unit === 0 || value >= 100 ? value.toFixed(0) : value.toFixed(1);
    return `${text} ${UNITS[unit]}`;
}

export function fmtPrice(ore) {
    if (!ore) return 'Free';
    const kr = ore / 100;
    return Number.isInteger(kr) ? `${kr} kr` : `${kr.toFixed(2)} kr`;
}

export function fmtHours(secs) {
    const h = Math.floor(secs / 3600);
    const m = Math.floor((secs % 3600) / 60);
    if (h >= 1) return `${h}h ${m}m`;
    if (m >= 1) return `${m}m`;
    return `${secs}s`;
}

// Server stamps are "YYYY-MM-DD HH:MM:SS" in UTC without a zone letter.
export function timeAgo(ts, now = Date.now()) {
    const when = Date.parse(String(ts).replace(' ', 'T') + 'Z');
    const secs = (now - when) / 1000;
    if (Number.isNaN(secs) || secs < 0) return '';
    if (secs < 60) return 'just now';
    if (secs < 3600) return `${Math.floor(secs / 60)}m ago`;
    if (secs < 86400) return `${Math.floor(secs / 3600)}h ago`;
    return `${Math.floor(secs / 86400)}d ago`;
}

export function activityLabel(e) {
    const game = e.game || '';
    const detail = e.detail || '';
    const subject = game || detail;
    const withDetail = (text) => (detail ? `${text} — ${detail}` : text);
    switch (e.kind) {
        case 'install':
            return withDetail(`Installed ${game}`);
        case 'play':
            return withDetail(`Played ${game}`);
        case 'added':
            return `Added ${subject} to the library`;
        case 'bought':
            return `Bought ${subject}`;
        default:
            return `${e.kind}: ${subject}`;
    }
}

export function friendState(f) {
    const game = f.playing ? f.playing.name : '';
    if (f.joinable && f.playing) return `Waiting for a player in ${game}`;
    if (f.playing) return `Playing ${game}`;
    if (f.online) return 'Online';
    return 'Offline';
}

export function letters(avatar, name) {
    if (avatar) return avatar;
    const first = [...(name || '')][0];
    return first ? first.toUpperCase() : '?';
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function esc(s) {
    return (s == null ? '' : String(s)).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

export function slug(name) {
    return String(name).toLowerCase().replace(/[^a-z0-9]+/g, '-');
}

// Covers given as a server path are loaded from the server the user signed in to.
export function coverUrlOn(g, server) {
    const url = g && g.cover_url;
    if (!url) return '';
    if (url.startsWith('http')) return url;
    if (url.startsWith('/')) return String(server).replace(/\/$/, '') + url;
    return url;
}

// A whole code point, so a name that begins outside the Basic Multilingual Plane keeps its letter.
export function firstLetter(name) {
    return ([...String(name || '')][0] || '').toUpperCase();
}

// "Newest" is the highest id: versions are free text and upload times can be set by hand.
export function pickBuild(builds, channelPref = 'main') {
    if (!builds || builds.length === 0) return null;
    const onChannel = builds.filter((b) => b.channel === channelPref);
    const pool = onChannel.length > 0 ? onChannel : builds;
    let best = pool[0];
    for (const b of pool) if (b.id > best.id) best = b;
    return best;
}

export function needsUpdate(inst, build) {
    return !inst || inst.version !== build.version || inst.sha256 !== build.sha256;
}

export function platformName(platform) {
    return platform === 'windows' ? 'Windows' : 'Linux';
}

export function noBuildNote(build, builds, developer, platform) {
    if (build) return '';
    const main = (builds || []).filter((b) => b.channel === 'main');
    if (main.length > 0 && !main.some((b) => b.platform === platform)) {
        return `Not out for ${platformName(platform)} yet`;
    }
    if (!developer || !builds || builds.length === 0) return 'Not ready to install yet';
    const newest = pickBuild(builds, 'main');
    return `v${newest.version} is on ${newest.channel}: only builds on main can be installed`;
}

function versionParts(v) {
    return String(v)
        .split('.')
        .map((part) => {
            const digits = /^[0-9]+/.exec(part);
            return digits ? Number(digits[0]) : 0;
        });
}

export function newer(a, b) {
    const pa = versionParts(a);
    const pb = versionParts(b);
    for (let i = 0; i < 3; i++) {
        const x = pa[i] || 0;
        const y = pb[i] || 0;
        if (x !== y) return x > y;
    }
    return false;
}

const LOCAL_HOSTS = ['127.0.0.1', 'localhost', '[::1]'];

export function isLocal(server) {
    try {
        return LOCAL_HOSTS.includes(new URL(server).hostname);
    } catch {
        return false;
    }
}

const NAMES = new Intl.Collator(undefined, { sensitivity: 'base' });

export function sortLibrary(games, installed) {
    const group = (g) => (Object.hasOwn(installed || {}, slug(g.name)) ? 0 : 1);
    return [...games].sort((a, b) => group(a) - group(b) || NAMES.compare(a.name, b.name));
}

export function sortFriends(friends) {
    const group = (f) => (f.playing ? 0 : f.online ? 1 : 2);
    const name = (f) => f.display_name || f.username;
    return [...friends].sort((a, b) => group(a) - group(b) || NAMES.compare(name(a), name(b)));
}

export function storeGames(catalog, library) {
    const owned = new Set(library.map((g) => g.id));
    return catalog.filter((g) => !owned.has(g.id));
}

// Download progress line: speed only once a second has passed, time left only while bytes remain.
export function progressLabel(percent, received, total, secs) {
    let label = `Downloading… ${percent}% (${fmtBytes(received)} / ${fmtBytes(total)})`;
    if (secs > 1 && received > 0) {
        const speed = received / secs;
        label += ` · ${fmtBytes(speed)}/s`;
        if (total > received) {
            const left = (total - received) / speed;
            label += left < 60 ? ` · ${Math.ceil(left)}s left` : ` · ${Math.ceil(left / 60)} min left`;
        }
    }
    return label;
}

// Badges are worked out from what the page already holds, in a fixed order.
export function earnedBadges({ library, catalog, installed, downloadedBytes, createdAt }) {
    const badges = [];
    const owned = library.length;
    if (owned > 0 && owned === catalog.length) {
        badges.push({ title: 'Full collector', reason: 'You own every game on the server' });
    }
    if (owned > 0 && library.every((g) => Object.hasOwn(installed, slug(g.name)))) {
        badges.push({ title: 'Installed everything', reason: 'Every game in your library is on this PC' });
    }
    if (downloadedBytes > 1_000_000_000) {
        badges.push({ title: 'Heavy downloader', reason: 'Over a gigabyte downloaded on this PC' });
    }
    if (String(createdAt || '').startsWith('2026')) {
        badges.push({ title: 'Early adopter', reason: 'Joined in the first year' });
    }
    return badges;
}

// The notice keys of one friends list: incoming requests first, then joinable friends.
export function noticeKeys(list) {
    return [
        ...(list.incoming || []).map((r) => `ask ${r.username}`),
        ...(list.friends || []).filter((f) => f.joinable).map((f) => `join ${f.username}`),
    ];
}

// The status texts a new list announces, in order; nothing for the first list after a sign-in.
export function friendNotices(known, list) {
    if (known === null) return [];
    const notices = [];
    for (const key of noticeKeys(list)) {
        if (known.has(key)) continue;
        const [kind, username] = [key.slice(0, key.indexOf(' ')), key.slice(key.indexOf(' ') + 1)];
        if (kind === 'ask') {
            const r = (list.incoming || []).find((e) => e.username === username);
            if (r) notices.push(`${r.display_name || r.username} wants to be friends.`);
        } else {
            const f = (list.friends || []).find((e) => e.username === username);
            if (f) {
                const game = f.playing ? f.playing.name : '';
                notices.push(
                    `${f.display_name || f.username} is waiting for a player in ${game}. Join from the friends list.`,
                );
            }
        }
    }
    return notices;
}

// The upload tool's command line; the start file goes last and only when one is given.
export function vantorArgs({ folder, game, version, platform, channel, server, token, launch }) {
    const args = ['--file', folder, '--game', game, '--version', version, '--platform', platform];
    args.push('--channel', channel, '--server', server, '--token', token);
    if (launch) args.push('--launch', launch);
    return args;
}

export function channelHint(channel) {
    return channel === 'main' ? '' : `\nIt is on ${channel}: players can install it once it is on main.`;
}

// Web storage. The page may run where none exists (or where touching it throws): then reads give
// the defaults and writes do nothing.
export const DOWNLOADED = 'tovrel.downloaded';
const SERVER = 'tovrel.server';
const USERNAME = 'tovrel.username';
const ROLE = 'tovrel.role';
const INSTALLED = 'tovrel.installed';

function storage() {
    try {
        return globalThis.localStorage || null;
    } catch {
        return null;
    }
}

function read(key) {
    const s = storage();
    if (!s) return null;
    try {
        return s.getItem(key);
    } catch {
        return null;
    }
}

function write(key, value) {
    const s = storage();
    if (!s) return;
    try {
        if (value === null) s.removeItem(key);
        else s.setItem(key, value);
    } catch {
        // A full or refused storage loses the setting; the page keeps working from its state.
    }
}

export function readStored(key) {
    return read(key);
}

export function removeStored(key) {
    write(key, null);
}

export function loadSettings(builtIn) {
    return {
        server: read(SERVER) || builtIn,
        username: read(USERNAME) || '',
        role: read(ROLE) || '',
    };
}

export function saveSettings(s, builtIn) {
    write(SERVER, s.server === builtIn ? null : s.server);
    write(USERNAME, s.username);
    write(ROLE, s.role);
}

export function clearSettings() {
    write(USERNAME, null);
    write(ROLE, null);
}

export function loadInstalled() {
    const text = read(INSTALLED);
    if (!text) return {};
    try {
        const map = JSON.parse(text);
        return map && typeof map === 'object' && !Array.isArray(map) ? map : {};
    } catch {
        return {};
    }
}

export function saveInstalled(map) {
    write(INSTALLED, JSON.stringify(map));
}

export function downloadedBytes() {
    const text = read(DOWNLOADED);
    if (text === null || text.trim() === '') return 0;
    const n = Number(text);
    return Number.isFinite(n) ? n : 0;
}

export function addDownloaded(size) {
    write(DOWNLOADED, String(downloadedBytes() + (Number(size) || 0)));
}

// For reads of one list that may overlap: each call starts a read and gives the test to run
// once that read has succeeded. The test holds, and counts the read as applied, unless a read
// started later has been applied already: the newest good answer wins whatever order the
// answers come in, and a later read that fails leaves an earlier one's answer standing.
export function newestRead() {
    let started = 0;
    let applied = 0;
    return () => {
        const mine = ++started;
        return () => {
            if (mine < applied) return false;
            applied = mine;
            return true;
        };
    };
}
