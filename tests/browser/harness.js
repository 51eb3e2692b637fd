// The browser harness: loads a document the driver wrote into Debian's
// chromium (through playwright-core) and drives it as a person would.
//
//   const { play, openDocument } = require('./harness');
//   const file = play('open\npage\n...close\n', { registry: ['...'] });
//   const { file, output } = replay(...);  // also what svgplay printed
//   const doc = await openDocument(file);
//   await doc.click(120, 80);
//   doc.errors        // every page error and console error, as text
//   await doc.close();
//
// The browser is the system's /usr/bin/chromium (ZOL_CHROMIUM names another),
// headless, without sandbox, GPU, first-run pages, background traffic,
// component updates or sync, on a fresh profile folder that is removed on
// close. It reaches no network: every request outside file: URLs is
// answered here with a small page (navigations) or refused (anything else),
// and recorded in `doc.requests`, so a click on a link to the web shows where
// it goes without leaving the machine.
//
// A missing browser, playwright-core or svgplay throws: the tests fail,
// they are never skipped.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');

const CHROMIUM = process.env.ZOL_CHROMIUM || '/usr/bin/chromium';
const ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
const XLINK = 'http://www.w3.org/1999/xlink';
const LANDING = '<!DOCTYPE html><html><head><title>landed</title></head><body>landed</body></html>';

let playwright = null;
function chromium() {
  if (playwright === null) {
    try {
      playwright = require('playwright-core');
    } catch (e) {
      throw new Error(`playwright-core is not installed in tests/browser (run scripts/setup.sh): ${e.message}`);
    }
  }
  if (!fs.existsSync(CHROMIUM)) throw new Error(`no browser at ${CHROMIUM} (run scripts/setup.sh)`);
  return playwright.chromium;
}

// A temporary folder of this run; removed when the process ends.
let scratch = null;
function scratchFolder() {
  if (scratch === null) {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zol-browser-'));
    process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
  }
  return scratch;
}
let written = 0;

// The svgplay program of the build under test.
function svgplayPath() {
  const program = process.env.ZOL_SVGPLAY;
  if (!program) throw new Error('ZOL_SVGPLAY does not name the svgplay program (the tests run from ctest)');
  if (!fs.existsSync(program)) throw new Error(`no svgplay at ${program}`);
  return program;
}

// The repository's top folder.
function sourceDir() {
  return process.env.ZOL_SOURCE_DIR || path.resolve(__dirname, '..', '..');
}

// Replays a call script with svgplay into a new document and returns the
// document's path. `script` is the script's text, or { file } to replay a
// file; `registry` a list of registry texts, `options` an object of
// numbered host options ({ 4508: 'Title' }). A replay that fails throws
// with svgplay's messages.
function play(script, settings = {}) {
  return replay(script, settings).file;
}

// `play`, answering the document's path (`file`) and what svgplay printed
// (`output`: the answers of the query calls, one a line).
function replay(script, { registry = [], options = {}, name = 'document' } = {}) {
  const dir = scratchFolder();
  const n = ++written;
  const args = [];
  if (typeof script === 'string') {
    const file = path.join(dir, `${name}-${n}.play`);
    fs.writeFileSync(file, script);
    args.push(file);
  } else {
    args.push(script.file);
  }
  const output = path.join(dir, `${name}-${n}.svg`);
  args.push('-o', output);
  registry.forEach((text, k) => {
    const file = path.join(dir, `${name}-${n}-${k}.reg`);
    fs.writeFileSync(file, text);
    args.push('--registry', file);
  });
  for (const [number, value] of Object.entries(options)) args.push('--option', `${number}=${value}`);
  try {
    const printed = execFileSync(svgplayPath(), args, { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' });
    return { file: output, output: printed };
  } catch (e) {
    throw new Error(`svgplay ${args.join(' ')} failed (${e.status}):\n${e.stderr}${e.stdout}`);
  }
}

// One loaded document. Coordinates are CSS pixels of the viewport.
class Document {
  constructor(context, page, profile, url) {
    this.context = context;
    this.page = page;
    this.profile = profile;
    this.fileUrl = url;
    this.errors = [];
    this.requests = [];
    this.watch(page);
    context.on('page', (other) => {
      if (other !== page) this.watch(other);
    });
  }

  watch(page) {
    page.on('pageerror', (e) => this.errors.push(`page error: ${e.message}`));
    page.on('console', (m) => {
      if (m.type() === 'error') this.errors.push(`console error: ${m.text()}`);
    });
  }

  // Loads the document (again), waits for its load event and checks that it
  // parsed: a document that is not well-formed counts as a page error.
  async load() {
    await this.page.goto(this.fileUrl, { waitUntil: 'load' });
    const problem = await this.page.evaluate(() => {
      const root = document.documentElement;
      const parse = document.getElementsByTagName('parsererror');
      if (parse.length > 0) return parse[0].textContent;
      if (root === null || root.localName !== 'svg') return `the root element is ${root && root.localName}`;
      return null;
    });
    if (problem !== null) this.errors.push(`not well-formed: ${problem}`);
  }

  url() {
    return this.page.url();
  }

  async move(x, y) {
    await this.page.mouse.move(x, y);
  }

  async click(x, y) {
    await this.page.mouse.click(x, y);
  }

  // Clicks at (x, y) where a link is expected and returns the address of
  // the navigation the click starts (in this page, or in a new one for a
  // link with a target), resolved against the document's address; null when
  // nothing navigates within `timeout` milliseconds. The page may have left
  // the document afterwards: `load()` brings it back.
  async clickLink(x, y, { timeout = 5000 } = {}) {
    let inThisPage = false;
    const navigated = new Promise((resolve) => {
      const timer = setTimeout(() => finish(null), timeout);
      const onRequest = (request) => {
        if (!request.isNavigationRequest()) return;
        try {
          inThisPage = request.frame() === this.page.mainFrame();
        } catch {
          inThisPage = false;  // a new page's first request comes before its frame
        }
        finish(request.url());
      };
      const finish = (url) => {
        clearTimeout(timer);
        this.context.off('request', onRequest);
        resolve(url);
      };
      this.context.on('request', onRequest);
    });
    await this.page.mouse.click(x, y);
    const url = await navigated;
    // A navigation of this page is let finish, so that a `load()` after it
    // does not race it (and is not interrupted by it).
    if (url !== null && inThisPage) {
      const href = new URL(url).href;
      await this.page.waitForURL((u) => u.href === href, { timeout }).catch(() => {});
    }
    return url;
  }

  // The text content of the first element a CSS selector finds, or null.
  async text(selector) {
    return this.page.evaluate((s) => {
      const e = document.querySelector(s);
      return e === null ? null : e.textContent;
    }, selector);
  }

  // An attribute of the first element a CSS selector finds, or null; a name
  // "xlink:NAME" reads the XLink attribute.
  async attribute(selector, name) {
    return this.page.evaluate(
      ([s, n, xlink]) => {
        const e = document.querySelector(s);
        if (e === null) return null;
        return n.startsWith('xlink:') ? e.getAttributeNS(xlink, n.slice(6)) : e.getAttribute(n);
      },
      [selector, name, XLINK],
    );
  }

  // Every link of the document in order: its href and target as the page
  // reads them and the box of its first element child in viewport pixels.
  async links() {
    return this.page.evaluate((xlink) => {
      const all = document.getElementsByTagNameNS('http://www.w3.org/2000/svg', 'a');
      return Array.from(all).map((a) => {
        const shape = a.firstElementChild;
        const r = shape === null ? null : shape.getBoundingClientRect();
        return {
          href: a.getAttributeNS(xlink, 'href'),
          target: a.getAttribute('target'),
          shape: shape === null ? null : shape.localName,
          box: r === null ? null : { x: r.x, y: r.y, width: r.width, height: r.height },
        };
      });
    }, XLINK);
  }

  // The local name of the topmost element at (x, y), or null.
  async elementAt(x, y) {
    return this.page.evaluate(([px, py]) => {
      const e = document.elementFromPoint(px, py);
      return e === null ? null : e.localName;
    }, [x, y]);
  }

  async evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  async screenshot(file) {
    await this.page.screenshot({ path: file });
  }

  async close() {
    await this.context.close();
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// Opens a document file in a fresh browser and loads it. `width` and
// `height` size the viewport (800 x 600 by default).
async function openDocument(file, { width = 800, height = 600 } = {}) {
  const browser = chromium();
  const profile = fs.mkdtempSync(path.join(scratchFolder(), 'profile-'));
  const context = await browser.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    viewport: { width, height },
    acceptDownloads: false,
    serviceWorkers: 'block',
  });
  let doc = null;
  try {
    await context.route('**/*', async (route) => {
      const request = route.request();
      const url = request.url();
      if (url.startsWith('file:')) return route.continue();
      if (doc !== null) doc.requests.push(url);
      if (request.isNavigationRequest()) return route.fulfill({ status: 200, contentType: 'text/html', body: LANDING });
      return route.abort('blockedbyclient');
    });
    const page = context.pages()[0] || (await context.newPage());
    doc = new Document(context, page, profile, pathToFileURL(path.resolve(file)).href);
    await doc.load();
    return doc;
  } catch (e) {
    await context.close().catch(() => {});
    throw e;
  }
}

module.exports = { openDocument, play, replay, sourceDir, scratchFolder };
