// What the page tests share: a launcher started signed out, the element and text helpers they
// drive the page with, and signing in through the form as the demo developer.
import { startLauncher, waitFor } from './webdriver.mjs';

// The Secret Service outlives one launcher, so a token kept by an earlier test file would sign
// this launcher in at boot: forget it and load the page again, signed out.
export async function startSignedOut(options) {
  let session;
  try {
    session = await startLauncher(options);
  } catch (error) {
    // The driver now and then fails to open the first window of a fresh display session;
    // a second start is the launcher's real test.
    if (!String(error.message).includes('session not created')) throw error;
    session = await startLauncher(options);
  }
  await session.invoke('save_token', { token: '' });
  await session.execute('window.__before_reload = true; location.reload();');
  await waitFor(
    () =>
      session.execute(`return !window.__before_reload && document.readyState === 'complete'
                && !!window.__SHELL__ && document.getElementById('server').value !== '';`),
    { what: 'the page loaded again' },
  );
  return session;
}

/**
 * The helpers a test drives the page with. currentSession returns the session to use at the time
 * of each call, since a test file's helpers are made before its session starts.
 */
export function pageHelpers(currentSession) {
  // Element commands through the driver's own reply key, whatever name it gives that key.
  const element = async (selector) => {
    const found = await currentSession().command('POST', '/element', {
      using: 'css selector',
      value: selector,
    });
    return Object.values(found)[0];
  };
  const click = async (selector) =>
    currentSession().command('POST', `/element/${await element(selector)}/click`, {});
  const type = async (selector, value) =>
    currentSession().command('POST', `/element/${await element(selector)}/value`, { text: value });
  const text = (id) =>
    currentSession().execute('return document.getElementById(arguments[0]).textContent;', id);
  const shown = (id) =>
    currentSession().execute('return !document.getElementById(arguments[0]).hidden;', id);
  const texts = (selector) =>
    currentSession().execute(
      'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);',
      selector,
    );
  return { element, click, type, text, shown, texts };
}

/** Fills in and sends the sign-in form as dev's demo account; the caller waits for what follows. */
export async function signInThroughForm(session, dev) {
  const { type, click } = pageHelpers(() => session);
  // The boot fills the server field with the built-in address; replace it.
  await session.execute(
    "document.querySelector('.advanced').open = true; document.getElementById('server').value = '';",
  );
  await type('#server', dev.url);
  await type('#username', 'demo');
  await type('#password', dev.password);
  await click('#login-btn');
}

/** Ends the launcher session, then the development server; either is missing if set-up failed. */
export async function endSessionAndServer(session, dev) {
  try {
    await session?.end();
  } catch {
    // The web process may still be writing its cache while the folders go; that is no failure of
    // the page.
  }
  await dev?.stop();
}
