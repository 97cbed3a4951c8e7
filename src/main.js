// The page's main module: page state, the calls to the native side, and every view with its flows.
// All handlers and event subscriptions are attached once while the module loads; the boot comes last.
import {
    activityLabel as labelOf,
    addDownloaded,
    channelHint,
    clearSettings,
    coverUrlOn,
    downloadedBytes,
    earnedBadges,
    esc as escText,
    firstLetter,
    fmtBytes,
    fmtHours as hoursOf,
    fmtPrice,
    friendNotices,
    friendState,
    isLocal,
    letters as lettersOf,
    loadInstalled,
    loadSettings,
    needsUpdate,
    newer,
    newestRead,
    noBuildNote,
    noticeKeys,
    platformName,
    progressLabel,
    readStored,
    removeStored,
    saveInstalled,
    saveSettings,
    slug as slugOf,
    sortFriends,
    sortLibrary,
    storeGames,
    timeAgo as ageOf,
    vantorArgs,
} from './lib.js';

// ---- helpers kept beside the views that use them ----

export const slug = slugOf;
export const esc = escText;
export const letters = lettersOf;
export const fmtHours = hoursOf;
export const timeAgo = (ts) => ageOf(ts, Date.now());
export const activityLabel = labelOf;
export const downloaded = downloadedBytes;
export const coverUrl = (g) => coverUrlOn(g, state.server);

const TABS = ['library', 'store', 'profile', 'developer'];
const SIGNED_OUT_AGAIN = 'You were signed out. Sign in again.';

const $ = (id) => document.getElementById(id);
const show = (el, on) => {
    el.hidden = !on;
};

// One element from markup built with esc'd texts.
function html(markup) {
    const t = document.createElement('template');
    t.innerHTML = markup.trim();
    return t.content.firstElementChild;
}

// The shell rejects with the message text; anything else thrown is turned into text.
function msg(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
}

const emptyFriends = () => ({ code: '', friends: [], incoming: [], outgoing: [] });

export const state = {
    server: '',
    token: '',
    username: '',
    role: '',
    catalog: [],
    library: [],
    profile: null,
    activity: undefined,
    installed: loadInstalled(),
    selected: null,
    about: { server: '', platform: 'linux', version: '' },
    friends: emptyFriends(),
    friend: null,
    installing: null,
};

let downloadStart = 0;
let known = null;
let noteTimer = null;
let copyTimer = null;

// ---- the bridge ----

function invoke(cmd, args = {}) {
    try {
        return Promise.resolve(window.__SHELL__.invoke(cmd, args));
    } catch (e) {
        return Promise.reject(msg(e));
    }
}

// The shell hands each listener an envelope {event, id, payload}; the views want the payload.
function payloadOf(delivery) {
    const envelope = delivery && typeof delivery === 'object' && 'payload' in delivery && 'event' in delivery;
    return envelope ? delivery.payload : delivery;
}

function listen(event, handler) {
    try {
        Promise.resolve(window.__SHELL__.listen(event, (delivery) => handler(payloadOf(delivery)))).catch(() => {});
    } catch {
        // Without a shell there are no events; the page still draws.
    }
}

export function ask(name, args = {}) {
    return invoke(name, { server: state.server, token: state.token, ...args });
}

export function setStatus(text) {
    $('status').textContent = text;
}

function button(text, cls, act) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = `btn small ${cls}`.trim();
    b.textContent = text;
    b.addEventListener('click', async (ev) => {
        ev.stopPropagation();
        b.disabled = true;
        try {
            await act();
        } catch (e) {
            setStatus(msg(e));
        } finally {
            b.disabled = false;
        }
    });
    return b;
}

function friendName(username) {
    const f = state.friends.friends.find((x) => x.username === username);
    return (f && f.display_name) || username;
}

function installedEntry(g) {
    const key = slug(g.name);
    return Object.hasOwn(state.installed, key) ? state.installed[key] : undefined;
}

function isDeveloper() {
    return state.role === 'developer' && isLocal(state.server);
}

function showTab(name) {
    show($('view-friend'), name === 'friend');
    for (const t of TABS) {
        $(`tab-${t}`).classList.toggle('active', t === name);
        show($(`view-${t}`), t === name);
    }
}

// ---- sign-in, refresh and session ----

// Reads of the same lists may overlap (a refresh after a game start, the reload when it closes);
// each list keeps the answer of the newest read that succeeded, whatever order the answers come
// in, so a later read that fails does not throw away an earlier one's good answer.
const startRefresh = newestRead();
const startProfileRead = newestRead();

async function refreshAll() {
    const token = state.token;
    const refreshIsNewest = startRefresh();
    const profileReadIsNewest = startProfileRead();
    let answers;
    try {
        answers = await Promise.all([
            ask('fetch_catalog'),
            ask('fetch_library'),
            ask('fetch_profile'),
            ask('fetch_activity').catch(() => []),
        ]);
    } catch (e) {
        // A late failure of an earlier session must not end or touch the current one.
        if (state.token !== token) return;
        const text = msg(e);
        if (text.startsWith('401')) sessionOver();
        else setStatus(text);
        return;
    }
    // Lists that arrive after a sign-out or a new sign-in belong to another session.
    if (state.token !== token) return;
    const [catalog, library, profile, activity] = answers;
    if (refreshIsNewest()) {
        state.catalog = Array.isArray(catalog) ? catalog : [];
        state.library = Array.isArray(library) ? library : [];
    }
    if (profileReadIsNewest()) {
        state.profile = profile;
        state.activity = Array.isArray(activity) ? activity : [];
    }
    renderLibrary();
    renderStore();
    renderProfile();
    if (isDeveloper()) renderUsers();
}

async function enterApp() {
    show($('login'), false);
    show($('app'), true);
    $('who-name').textContent = state.username;
    show($('tab-developer'), isDeveloper());
    await refreshAll();
    showTab('library');
    if (!state.token) return;
    await refreshFriends();
    checkVersion();
}

async function checkVersion() {
    let answer;
    try {
        answer = await invoke('newest_version', { server: state.server });
    } catch {
        return;
    }
    const version = answer && typeof answer.version === 'string' ? answer.version : '';
    const outdated = !isLocal(state.server) && version !== '' && newer(version, state.about.version);
    const btn = $('new-version');
    btn.textContent = outdated ? `Get Tovrel ${version}` : '';
    show(btn, outdated);
    const page = answer && typeof answer.page === 'string' ? answer.page : '';
    $('invite').textContent = page ? `Friends get Tovrel at ${page}` : '';
}

async function signIn() {
    const server = $('server').value.trim() || state.about.server;
    const username = $('username').value.trim();
    const password = $('password').value;
    show($('login-error'), false);
    let answer;
    try {
        answer = await invoke('login', { server, username, password });
    } catch (e) {
        $('login-error').textContent = msg(e);
        show($('login-error'), true);
        return;
    }
    state.server = server;
    state.token = String(answer?.token ?? '');
    state.username = String(answer?.username ?? '');
    state.role = String(answer?.role ?? '');
    saveSettings({ server, username: state.username, role: state.role }, state.about.server);
    invoke('save_token', { token: state.token }).catch(() => {});
    setStatus('');
    await enterApp();
}

function signOut() {
    if (state.token) ask('logout').catch(() => {});
    invoke('save_token', { token: '' }).catch(() => {});
    clearSettings();
    Object.assign(state, {
        token: '',
        username: '',
        role: '',
        catalog: [],
        library: [],
        activity: [],
        profile: null,
        selected: null,
        friend: null,
        friends: emptyFriends(),
    });
    known = null;
    for (const id of ['app', 'friends', 'detail', 'password-form', 'profile-form', 'login-error', 'add-status']) {
        show($(id), false);
    }
    for (const id of ['password', 'pw-old', 'pw-new', 'pw-again', 'add-who']) $(id).value = '';
    // The next account must not see this one's games, friends or accounts while its own load.
    renderLibrary();
    renderStore();
    renderFriends();
    $('user-rows').replaceChildren();
    show($('login'), true);
}

function sessionOver() {
    if (!state.token) return;
    signOut();
    $('login-error').textContent = SIGNED_OUT_AGAIN;
    show($('login-error'), true);
}

async function boot() {
    try {
        Object.assign(state.about, await invoke('about'));
    } catch {
        return;
    }
    const leftOver = readStored('tovrel.token');
    if (leftOver !== null) {
        if (leftOver !== '') {
            try {
                await invoke('save_token', { token: leftOver });
            } catch {
                // The key goes all the same: the token is handed over once.
            }
        }
        removeStored('tovrel.token');
    }
    let token = '';
    try {
        const kept = await invoke('load_token');
        token = typeof kept === 'string' ? kept : '';
    } catch {
        token = '';
    }
    const settings = loadSettings(state.about.server);
    state.server = settings.server;
    state.username = settings.username;
    state.role = settings.role;
    state.token = token;
    $('server').value = state.server;
    if (state.token) await enterApp();
}

// ---- library ----

function coverHtml(g) {
    const url = coverUrl(g);
    if (url) return `<div class="tile-cover has-image"><img src="${esc(url)}" alt="" loading="lazy"></div>`;
    return `<div class="tile-cover"><span class="display">${esc(firstLetter(g.name))}</span></div>`;
}

function catalogEntry(id) {
    return state.catalog.find((c) => c.id === id);
}

function buildNote(g) {
    const entry = catalogEntry(g.id);
    return noBuildNote(g.build, entry ? entry.builds : undefined, state.role === 'developer', state.about.platform);
}

function renderLibrary() {
    const filter = $('lib-search').value.trim().toLowerCase();
    const shown = sortLibrary(state.library, state.installed).filter((g) =>
        String(g.name).toLowerCase().includes(filter),
    );
    const list = $('game-list');
    const tiles = $('tiles');
    list.replaceChildren();
    tiles.replaceChildren();
    const empty = $('lib-empty');
    empty.textContent =
        state.library.length > 0 ? 'No games match your search.' : 'No games yet. Add one from the Store.';
    show(empty, shown.length === 0);
    for (const g of shown) {
        list.append(sidebarEntry(g));
        tiles.append(libraryTile(g));
    }
    if (state.selected !== null) selectGame(state.selected);
    else if (shown.length > 0) selectGame(shown[0].id);
}

function sidebarEntry(g) {
    const dot = installedEntry(g) ? '<span class="dot">●</span>' : '';
    const li = html(`<li><button type="button" class="entry" data-id="${esc(g.id)}">${esc(g.name)}${dot}</button></li>`);
    li.firstElementChild.addEventListener('click', () => selectGame(g.id));
    return li;
}

function libraryTile(g) {
    const inst = installedEntry(g);
    let line;
    if (state.installing && state.installing.id === g.id) line = 'Installing…';
    else if (inst) line = 'Installed';
    else line = buildNote(g) || 'Not installed';
    const tile = html(
        `<div class="tile" data-id="${esc(g.id)}">${coverHtml(g)}` +
            `<div class="tile-name">${esc(g.name)}</div><div class="tile-status">${esc(line)}</div></div>`,
    );
    if (g.build) {
        const build = g.build;
        const action = document.createElement('button');
        action.type = 'button';
        action.className = 'btn small tile-action';
        if (inst && !needsUpdate(inst, build)) {
            action.textContent = '▶ Play';
            action.addEventListener('click', () => playGame(g, ''));
        } else {
            action.textContent = inst ? 'Update' : 'Install';
            action.disabled = state.installing !== null;
            action.addEventListener('click', () => doInstall(g, build, ''));
        }
        action.addEventListener('click', (ev) => ev.stopPropagation());
        tile.append(action);
    }
    tile.addEventListener('click', () => selectGame(g.id));
    return tile;
}

function selectGame(id) {
    state.selected = id;
    const g = state.library.find((x) => x.id === id);
    if (!g) return;
    const mark = (selector, cls) => {
        for (const el of document.querySelectorAll(selector)) el.classList.toggle(cls, el.dataset.id === String(id));
    };
    mark('#tiles .tile', 'selected');
    mark('#game-list .entry', 'active');
    show($('detail'), true);
    $('detail-name').textContent = g.name;
    const cover = $('detail-cover');
    const url = coverUrl(g);
    cover.classList.toggle('has-image', url !== '');
    cover.innerHTML = url
        ? `<img src="${esc(url)}" alt="">`
        : `<span class="display">${esc(firstLetter(g.name))}</span>`;
    $('detail-desc').textContent = g.description || '';

    const inst = installedEntry(g);
    const build = g.build;
    const current = inst && build && !needsUpdate(inst, build);
    const status = $('detail-status');
    if (current) {
        status.textContent = `Installed v${inst.version}`;
        status.className = 'badge installed';
    } else {
        status.textContent = inst ? 'Update available' : 'Not installed';
        status.className = 'badge';
    }
    const busy = state.installing !== null;
    show($('play-btn'), Boolean(current));
    show($('install-btn'), Boolean(build && !inst));
    show($('update-btn'), Boolean(build && inst && !current));
    show($('uninstall-btn'), Boolean(inst));
    show($('uninstall-ask'), false);
    $('install-btn').disabled = busy;
    $('update-btn').disabled = busy;
    $('uninstall-btn').disabled = busy;
    const noBuild = $('no-build');
    noBuild.textContent = buildNote(g);
    show(noBuild, !build);
    $('detail-hint').textContent = build && !inst ? `${fmtBytes(build.size)} to download` : '';
    renderBuilds(g);
}

function renderBuilds(g) {
    const entry = catalogEntry(g.id);
    const builds = entry && Array.isArray(entry.builds) ? entry.builds : [];
    const rows = $('build-rows');
    rows.replaceChildren();
    show($('build-table'), builds.length > 0);
    for (const b of builds) {
        rows.append(
            html(
                `<tr><td>${esc(b.version)}</td><td>${esc(platformName(b.platform))}</td>` +
                    `<td>${esc(b.channel)}</td><td>${esc(fmtBytes(b.size))}</td><td>${esc(b.uploaded_at)}</td></tr>`,
            ),
        );
    }
}

function selectedGame() {
    return state.library.find((x) => x.id === state.selected);
}

async function doInstall(g, build, join = '') {
    if (state.installing) return;
    state.installing = g;
    renderLibrary();
    $('progress-name').textContent = g.name;
    downloadStart = Date.now();
    show($('progress'), true);
    $('progress-label').textContent = 'Downloading…';
    $('progress-fill').style.width = '0%';
    let done = false;
    try {
        const zipPath = await ask('download_build', {
            buildId: build.id,
            gameName: g.name,
            version: build.version,
            platform: build.platform,
            expectedSha: build.sha256,
            expectedSize: build.size,
        });
        addDownloaded(build.size);
        $('progress-label').textContent = 'Installing…';
        $('progress-fill').style.width = '100%';
        await invoke('install_game', { zipPath, gameName: g.name });
        state.installed[slug(g.name)] = { version: build.version, sha256: build.sha256 };
        saveInstalled(state.installed);
        setStatus(`Installed ${g.name} v${build.version}.`);
        done = true;
        await ask('report_activity', { kind: 'install', gameId: g.id, detail: `v${build.version}` }).catch(() => {});
    } catch (e) {
        setStatus(`Could not install ${g.name}: ${msg(e)}`);
    }
    state.installing = null;
    show($('progress'), false);
    renderLibrary();
    if (done) {
        await playGame(g, join);
        await refreshAll();
    }
}

function onProgress(p) {
    if (!p || typeof p !== 'object') return;
    const percent = Number(p.percent) || 0;
    const received = Number(p.received) || 0;
    const total = Number(p.total) || 0;
    $('progress-fill').style.width = `${percent}%`;
    $('progress-label').textContent = progressLabel(percent, received, total, (Date.now() - downloadStart) / 1000);
}

async function doUninstall(g) {
    show($('uninstall-ask'), false);
    const forget = () => {
        delete state.installed[slug(g.name)];
        saveInstalled(state.installed);
    };
    try {
        await invoke('uninstall_game', { gameName: g.name });
        forget();
        setStatus(`Uninstalled ${g.name}. It stays in your library.`);
    } catch (e) {
        const text = msg(e);
        if (text.includes('not installed')) {
            forget();
            setStatus(`${g.name} was not installed on this PC.`);
        } else {
            setStatus(`Could not uninstall ${g.name}: ${text}`);
        }
    }
    await refreshAll();
}

async function playGame(g, join = '') {
    if (!g || !g.build) return;
    try {
        await ask('play_game', { gameName: g.name, launch: g.build.launch || '', gameId: g.id, join });
    } catch (e) {
        setStatus(`Could not start ${g.name}: ${msg(e)}`);
        return;
    }
    setStatus(join ? `Joining ${friendName(join)} in ${g.name}.` : `Started ${g.name}.`);
    refreshFriends();
}

// ---- store ----

function renderStore() {
    const games = storeGames(state.catalog, state.library);
    const box = $('store-tiles');
    box.replaceChildren();
    if (games.length === 0) {
        box.append(html('<p class="muted">You own every game on the server.</p>'));
        return;
    }
    for (const g of games) {
        const tile = html(
            `<div class="tile store">${coverHtml(g)}<div class="tile-name">${esc(g.name)}</div>` +
                `<div class="tile-status">${esc(fmtPrice(g.price_ore))}</div></div>`,
        );
        const add = document.createElement('button');
        add.type = 'button';
        add.className = 'btn small';
        add.textContent = g.price_ore > 0 ? `Buy — ${fmtPrice(g.price_ore)}` : 'Add to library';
        add.addEventListener('click', () => addToLibrary(g));
        tile.append(add);
        box.append(tile);
    }
}

async function addToLibrary(g) {
    try {
        await ask('add_to_library', { gameId: g.id });
    } catch (e) {
        setStatus(`Could not add ${g.name}: ${msg(e)}`);
        return;
    }
    setStatus(`Added ${g.name} to your library.`);
    await refreshAll();
    showTab('library');
}

// ---- profile ----

function installedGames() {
    return state.library.filter((g) => installedEntry(g) !== undefined);
}

function renderProfile() {
    const p = state.profile;
    if (!p) return;
    const name = p.display_name || p.username;
    $('profile-name').textContent = name;
    const role = $('profile-role');
    role.textContent = p.role === 'developer' ? 'Developer' : 'Friend';
    role.className = 'badge';
    $('profile-avatar').textContent = letters(p.avatar, name);
    $('profile-since').textContent = p.created_at ? `Member since ${String(p.created_at).slice(0, 10)}` : '';
    if ($('profile-form').hidden) {
        $('profile-display-name').value = p.display_name || '';
        $('profile-avatar-input').value = p.avatar || '';
    }
    const activity = state.activity || [];
    const last = activity.find((e) => e.kind === 'play' || e.kind === 'install');
    const game = last ? state.library.find((g) => g.name === last.game) : undefined;
    const url = game ? coverUrl(game) : '';
    $('profile-banner').innerHTML = url ? `<img src="${esc(url)}" alt="">` : '';

    $('stat-installed').textContent = String(installedGames().length);
    $('stat-owned').textContent = String(state.library.length);
    $('stat-downloaded').textContent = fmtBytes(downloaded());
    $('stat-played').textContent = fmtHours(p.play_seconds || 0);
    const updates = state.library.filter((g) => {
        const inst = installedEntry(g);
        return inst && g.build && needsUpdate(inst, g.build);
    });
    $('stat-updates').textContent = String(updates.length);
    renderBadges();
    renderActivity();
}

function renderBadges() {
    const earned = earnedBadges({
        library: state.library,
        catalog: state.catalog,
        installed: state.installed,
        downloadedBytes: downloaded(),
        createdAt: state.profile ? state.profile.created_at : '',
    });
    const box = $('badges');
    box.replaceChildren();
    if (earned.length === 0) {
        box.append(html('<p class="muted">Play a little more and badges will appear here.</p>'));
        return;
    }
    for (const b of earned) {
        box.append(
            html(
                `<div class="badge-card"><span class="star">✦</span><div><div class="badge-title">${esc(b.title)}</div>` +
                    `<div class="muted">${esc(b.reason)}</div></div></div>`,
            ),
        );
    }
}

function renderActivity() {
    fillFeed($('activity-feed'), state.activity || [], 'Nothing yet — install or play a game and it will show up here.');
}

function fillFeed(el, events, empty) {
    el.replaceChildren();
    if (!events || events.length === 0) {
        el.append(html(`<li class="muted">${esc(empty)}</li>`));
        return;
    }
    for (const e of events) {
        el.append(
            html(
                `<li><span class="activity-dot ${esc(e.kind)}"></span><span class="text">${esc(activityLabel(e))}</span>` +
                    `<span class="muted time">${esc(timeAgo(e.created_at))}</span></li>`,
            ),
        );
    }
}

async function saveProfile(ev) {
    ev.preventDefault();
    try {
        await ask('update_profile', {
            displayName: $('profile-display-name').value.trim(),
            avatar: $('profile-avatar-input').value.trim(),
        });
    } catch (e) {
        setStatus(`Could not save profile: ${msg(e)}`);
        return;
    }
    show($('profile-form'), false);
    setStatus('Profile saved.');
    await refreshAll();
}

// The engine checks a minimum length only on typed values; a value put there otherwise (a password
// manager, a paste through script) must not slip past the form's own checks.
function formRefuses(form) {
    const short = [...form.querySelectorAll('input[minlength]')].some((i) => i.value.length < i.minLength);
    return short || !form.checkValidity();
}

async function changePassword(ev) {
    ev.preventDefault();
    if (formRefuses(ev.currentTarget)) return;
    const status = $('pw-status');
    if ($('pw-new').value !== $('pw-again').value) {
        status.textContent = 'The two new passwords are not the same.';
        return;
    }
    try {
        await ask('change_password', { old: $('pw-old').value, new: $('pw-new').value });
    } catch (e) {
        status.textContent = msg(e);
        return;
    }
    for (const id of ['pw-old', 'pw-new', 'pw-again']) $(id).value = '';
    show($('password-form'), false);
    setStatus('Password changed.');
}

async function onGameClosed() {
    if (!state.token) return;
    const token = state.token;
    const profileReadIsNewest = startProfileRead();
    let answers;
    try {
        answers = await Promise.all([ask('fetch_profile'), ask('fetch_activity')]);
    } catch {
        return;
    }
    if (state.token !== token || !profileReadIsNewest()) return;
    [state.profile, state.activity] = answers;
    if (!Array.isArray(state.activity)) state.activity = [];
    renderProfile();
}

// ---- friends ----

async function refreshFriends() {
    if (!state.token) return;
    const token = state.token;
    try {
        const list = await ask('friends');
        if (state.token === token) showFriends(list);
    } catch (e) {
        // The failure of a call made for an earlier session says nothing about this one.
        if (state.token === token) friendsLost(msg(e));
    }
}

function listOf(v) {
    return Array.isArray(v) ? v : [];
}

function showFriends(list) {
    const l = list && typeof list === 'object' ? list : {};
    state.friends = {
        ...l,
        code: typeof l.code === 'string' ? l.code : '',
        friends: listOf(l.friends),
        incoming: listOf(l.incoming),
        outgoing: listOf(l.outgoing),
    };
    for (const notice of friendNotices(known, state.friends)) setStatus(notice);
    known = new Set(noticeKeys(state.friends));
    renderFriends();
}

function friendsLost(why) {
    if (String(why).startsWith('401')) {
        sessionOver();
        return;
    }
    if (!state.token) return;
    state.friends.friends = state.friends.friends.map((f) => ({ ...f, online: false, playing: null, joinable: false }));
    renderFriends();
    $('friends-count').textContent = 'no connection';
}

function renderFriends() {
    const { code, friends, incoming, outgoing } = state.friends;
    $('my-code').textContent = code;
    $('friends-count').textContent = friends.length > 0 ? `${friends.filter((f) => f.online).length} online` : '';
    const asks = $('friends-asks');
    asks.textContent = incoming.length > 0 ? String(incoming.length) : '';
    show(asks, incoming.length > 0);

    const box = $('friends-list');
    box.replaceChildren();
    const sorted = sortFriends(friends);
    const friendRowOf = (f) => {
        const cls = f.playing ? 'online playing' : f.online ? 'online' : 'offline';
        const buttons = f.joinable ? [button('Join', 'primary', () => joinFriend(f))] : [];
        return friendRow(f, friendState(f), cls, buttons, true);
    };
    const groups = [
        [
            'Want to be friends',
            incoming.map((r) =>
                friendRow(r, r.username, '', [
                    button('Accept', 'primary', () => friendDo('accept', r.username)),
                    button('No', 'quiet', () => friendDo('remove', r.username)),
                ]),
            ),
        ],
        ['Online', sorted.filter((f) => f.online === true).map(friendRowOf)],
        ['Offline', sorted.filter((f) => f.online !== true).map(friendRowOf)],
        [
            'Asked, no answer yet',
            outgoing.map((r) => friendRow(r, r.username, '', [button('Take back', 'quiet', () => friendDo('remove', r.username))])),
        ],
    ];
    for (const [heading, rows] of groups) {
        if (rows.length === 0) continue;
        box.append(html(`<h4>${esc(heading)}</h4>`), ...rows);
    }
    if (friends.length === 0 && incoming.length === 0 && outgoing.length === 0) {
        box.append(
            html(
                '<p class="muted empty">No friends here yet.<br>Add one above with their username or friend code, or send them yours.</p>',
            ),
        );
    }
    renderFriendHead();
}

// A request has no profile to open, so only a friend's row opens one.
function friendRow(f, stateText, cls, buttons, opens = false) {
    const row = document.createElement('div');
    row.className = `friend ${cls}`.trim();
    const name = f.display_name || f.username;
    const inner =
        `<span class="avatar small"><span class="display">${esc(letters(f.avatar, name))}</span></span>` +
        `<span class="who"><b>${esc(name)}</b><span class="state">${esc(stateText)}</span></span>`;
    const head = html(opens ? `<button type="button" class="friend-open">${inner}</button>` : `<div class="friend-open">${inner}</div>`);
    if (opens) head.addEventListener('click', () => openFriend(f.username));
    row.append(head, ...buttons);
    return row;
}

function setNote(text, cls) {
    const note = $('add-status');
    note.textContent = text;
    note.className = cls;
    show(note, text !== '');
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => show(note, false), 8000);
}

async function friendDo(what, who) {
    let answer;
    try {
        answer = await ask('friend_do', { what, who });
    } catch (e) {
        setNote(msg(e), 'error');
        return false;
    }
    let note = '';
    if (what === 'add') {
        note = answer && answer.friends === true ? 'You are friends now.' : 'Asked. You are friends once they accept.';
    }
    setNote(note, 'muted');
    await refreshFriends();
    if (what === 'accept') setStatus(`You and ${friendName(who)} are friends now.`);
    return true;
}

async function addFriend(ev) {
    ev.preventDefault();
    const field = $('add-who');
    const who = field.value.trim();
    if (who === '') {
        field.focus();
        return;
    }
    if (await friendDo('add', who)) field.value = '';
}

async function copyCode() {
    const code = state.friends.code;
    try {
        await navigator.clipboard.writeText(code);
    } catch {
        const range = document.createRange();
        range.selectNodeContents($('my-code'));
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        document.execCommand('copy');
    }
    const btn = $('copy-code');
    btn.textContent = 'Copied';
    clearTimeout(copyTimer);
    copyTimer = setTimeout(() => {
        btn.textContent = 'Copy';
    }, 1500);
}

async function joinFriend(f) {
    show($('friends'), false);
    const id = f.playing ? f.playing.id : undefined;
    let g = state.library.find((x) => x.id === id);
    if (!g) {
        const entry = state.catalog.find((x) => x.id === id);
        if (!entry) {
            showTab('store');
            setStatus('That game is not in the store any more.');
            return;
        }
        if (entry.price_ore > 0) {
            showTab('store');
            setStatus(`${entry.name} is not in your library yet. Buy it first, then join.`);
            return;
        }
        try {
            await ask('add_to_library', { gameId: entry.id });
        } catch (e) {
            setStatus(msg(e));
            return;
        }
        await refreshAll();
        g = state.library.find((x) => x.id === id);
        if (!g) return;
    }
    showTab('library');
    selectGame(g.id);
    if (!g.build) {
        setStatus(`${g.name}: ${buildNote(g)}.`);
        return;
    }
    const inst = installedEntry(g);
    if (inst && !needsUpdate(inst, g.build)) await playGame(g, f.username);
    else await doInstall(g, g.build, f.username);
}

async function openFriend(username) {
    const token = state.token;
    let p;
    try {
        p = await ask('friend_profile', { username });
    } catch (e) {
        setStatus(msg(e));
        return;
    }
    if (state.token !== token || !p || typeof p !== 'object') return;
    state.friend = p;
    const name = p.display_name || p.username;
    $('friend-name').textContent = name;
    $('friend-avatar').textContent = letters(p.avatar, name);
    $('friend-since').textContent = `${p.username} · member since ${String(p.created_at || '').slice(0, 10)}`;
    const games = listOf(p.games);
    const withCover = games.find((g) => g.cover_url);
    const url = withCover ? coverUrl(withCover) : '';
    $('friend-banner').innerHTML = url ? `<img src="${esc(url)}" alt="">` : '';
    const list = $('friend-games');
    list.replaceChildren();
    if (games.length === 0) list.append(html('<li class="muted">No games yet.</li>'));
    for (const g of games) {
        const played = g.seconds > 0 ? fmtHours(g.seconds) : 'not played yet';
        list.append(
            html(
                `<li><span class="activity-dot play"></span><span class="text">${esc(g.name)}</span>` +
                    `<span class="muted time">${esc(played)}</span></li>`,
            ),
        );
    }
    fillFeed($('friend-activity'), listOf(p.activity), 'Nothing yet.');
    show($('friend-sure'), false);
    show($('friend-remove'), true);
    renderFriendHead();
    show($('friends'), false);
    if (state.friend) showTab('friend');
}

function renderFriendHead() {
    if (!state.friend) return;
    const f = state.friends.friends.find((x) => x.username === state.friend.username);
    if (!f) {
        if (!$('view-friend').hidden) showTab('library');
        state.friend = null;
        return;
    }
    const badge = $('friend-state');
    badge.textContent = friendState(f);
    badge.className = f.playing ? 'badge playing' : f.online ? 'badge online' : 'badge';
    show($('friend-join'), f.joinable === true);
}

function openFriendEntry() {
    return state.friend ? state.friends.friends.find((x) => x.username === state.friend.username) : undefined;
}

// ---- developer ----

async function renderUsers() {
    let users;
    try {
        users = await ask('list_users');
    } catch (e) {
        setStatus(`Could not load accounts: ${msg(e)}`);
        return;
    }
    const rows = $('user-rows');
    rows.replaceChildren();
    for (const u of listOf(users)) {
        const row = html(
            `<tr><td>${esc(u.username)}</td><td>${esc(u.role)}</td><td>${esc(String(u.created_at || '').slice(0, 10))}</td><td class="user-actions"></td></tr>`,
        );
        userButtons(row.lastElementChild, u);
        rows.append(row);
    }
}

function userButtons(cell, u) {
    cell.replaceChildren(button('New password', 'quiet', () => askNewPassword(cell, u)));
    if (u.username !== state.username) cell.append(' ', button('Remove', 'quiet', () => askRemove(cell, u)));
}

function askRemove(cell, u) {
    const yes = button('Remove', 'danger', async () => {
        try {
            await ask('remove_user', { userId: u.id });
        } catch (e) {
            $('user-status').textContent = msg(e);
            userButtons(cell, u);
            return;
        }
        $('user-status').textContent = `${u.username} is removed.`;
        await renderUsers();
    });
    cell.replaceChildren(`Remove ${u.username} and everything of theirs? `, yes, ' ', button('Cancel', '', () => userButtons(cell, u)));
}

function askNewPassword(cell, u) {
    const input = document.createElement('input');
    input.type = 'password';
    input.placeholder = 'at least 10 characters';
    input.autocomplete = 'new-password';
    const save = button('Save', 'primary', async () => {
        try {
            await ask('reset_password', { userId: u.id, password: input.value });
        } catch (e) {
            $('user-status').textContent = msg(e);
            userButtons(cell, u);
            return;
        }
        $('user-status').textContent = `${u.username} has a new password and is signed out everywhere.`;
        await renderUsers();
    });
    cell.replaceChildren(input, ' ', save, ' ', button('Cancel', '', () => userButtons(cell, u)));
    input.focus();
}

async function createUser(ev) {
    ev.preventDefault();
    if (formRefuses(ev.currentTarget)) return;
    const status = $('user-status');
    try {
        await ask('create_user', {
            username: $('new-username').value.trim(),
            password: $('new-password').value,
            role: $('new-role').value,
        });
    } catch (e) {
        status.textContent = msg(e);
        return;
    }
    status.textContent = 'Account created.';
    $('new-username').value = '';
    $('new-password').value = '';
    await renderUsers();
}

async function uploadBuild(ev) {
    ev.preventDefault();
    const game = $('up-game').value.trim();
    const version = $('up-version').value.trim();
    const folder = $('up-folder').value.trim();
    const launch = $('up-launch').value.trim();
    const priceText = $('up-price').value.trim();
    const cover = $('up-cover').value.trim();
    const platform = $('up-platform').value;
    const channel = $('up-channel').value;
    const out = $('up-status');
    out.textContent = 'Zipping and uploading…';
    let output;
    try {
        const catalog = listOf(await ask('fetch_catalog'));
        const existing = catalog.find((g) => g.name === game);
        if (existing && priceText !== '') {
            const price = Number(priceText);
            const kr = Number.isFinite(price) ? price : 0;
            if (existing.price_ore !== kr * 100) await ask('set_price', { gameId: existing.id, kr });
        }
        const args = vantorArgs({ folder, game, version, platform, channel, server: state.server, token: state.token, launch });
        output = String(await invoke('run_vantor', { args }));
    } catch (e) {
        out.textContent = msg(e);
        return;
    }
    const hint = channelHint(channel);
    out.textContent = output + hint;
    if (cover) {
        try {
            const catalog = listOf(await ask('fetch_catalog'));
            const uploaded = catalog.find((g) => g.name === game);
            if (uploaded) {
                await ask('upload_cover', { gameId: uploaded.id, path: cover });
                out.textContent = `${output}${hint}\nCover art uploaded.`;
            }
        } catch (e) {
            out.textContent = `${output}${hint}\nCover failed: ${msg(e)}`;
        }
    }
    await refreshAll();
}

// ---- wiring, once at load ----

function toggle(id) {
    const el = $(id);
    show(el, el.hidden);
    return !el.hidden;
}

$('login-btn').addEventListener('click', () => signIn());
$('password').addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter') $('login-btn').click();
});
for (const t of TABS) {
    $(`tab-${t}`).addEventListener('click', () => {
        showTab(t);
        if ((t === 'library' || t === 'store') && state.token) refreshAll();
    });
}
$('signout').addEventListener('click', () => signOut());
$('new-version').addEventListener('click', () => {
    invoke('open_download_page', { server: state.server }).catch((e) => setStatus(msg(e)));
});

$('lib-search').addEventListener('input', () => renderLibrary());
const installSelected = () => {
    const g = selectedGame();
    if (g && g.build) doInstall(g, g.build, '');
};
$('install-btn').addEventListener('click', installSelected);
$('update-btn').addEventListener('click', installSelected);
$('play-btn').addEventListener('click', () => playGame(selectedGame(), ''));
$('uninstall-btn').addEventListener('click', () => {
    const g = selectedGame();
    if (!g) return;
    $('uninstall-question').textContent = `Uninstall ${g.name}? It stays in your library.`;
    show($('uninstall-ask'), true);
});
$('uninstall-no').addEventListener('click', () => show($('uninstall-ask'), false));
$('uninstall-yes').addEventListener('click', () => {
    const g = selectedGame();
    if (g) doUninstall(g);
});

$('edit-profile-btn').addEventListener('click', () => toggle('profile-form'));
$('password-btn').addEventListener('click', () => toggle('password-form'));
$('profile-form').addEventListener('submit', saveProfile);
$('password-form').addEventListener('submit', changePassword);

$('friends-btn').addEventListener('click', () => {
    if (toggle('friends')) {
        show($('add-status'), false);
        refreshFriends();
    }
});
$('friends-close').addEventListener('click', () => show($('friends'), false));
$('copy-code').addEventListener('click', () => copyCode());
$('add-friend').addEventListener('submit', addFriend);
$('friend-join').addEventListener('click', () => {
    const f = openFriendEntry();
    if (f && f.joinable) joinFriend(f);
});
$('friend-remove').addEventListener('click', () => {
    if (!state.friend) return;
    $('friend-sure-text').textContent = `Remove ${friendName(state.friend.username)} as a friend?`;
    show($('friend-sure'), true);
    show($('friend-remove'), false);
});
$('friend-remove-no').addEventListener('click', () => {
    show($('friend-sure'), false);
    show($('friend-remove'), true);
});
$('friend-remove-yes').addEventListener('click', async () => {
    if (!state.friend) return;
    const username = state.friend.username;
    const name = friendName(username);
    if (await friendDo('remove', username)) setStatus(`${name} is not a friend any more.`);
});

$('upload-form').addEventListener('submit', uploadBuild);
$('user-form').addEventListener('submit', createUser);

listen('download-progress', onProgress);
listen('game-closed', () => onGameClosed());
listen('friends', (list) => {
    if (state.token) showFriends(list);
});
listen('friends-lost', (why) => friendsLost(String(why)));

boot();
