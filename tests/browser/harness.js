// The browser harness: loads a document the driver wrote into Debian's
// chromium (through playwright-core) or Debian's firefox-esr (through
// puppeteer-core, over WebDriver BiDi) and drives it as a person would.
//
//   const { play, openDocument } = require('./harness');
//   const file = play('open\npage\n...close\n', { registry: ['...'] });
//   const { file, output } = replay(...);  // also what svgplay printed
//   const doc = await openDocument(file);   // { browser: 'firefox' } for Firefox
//   await doc.click(120, 80);
//   doc.errors        // every page error and console error, as text
//   await doc.close();
//   const picture = renderWithResvg(file);  // resvg's picture of it
//
// Firefox takes long to start: one Firefox serves every document of a test
// file, each document in a browser context of its own (no cookies, storage
// or history shared); a test file that opens documents in it ends it with
// `test.after(closeBrowsers)`. Link clicks (`clickLink`) are Chromium's
// alone.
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
const { spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const zlib = require('node:zlib');

const CHROMIUM = process.env.ZOL_CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.ZOL_FIREFOX || '/usr/bin/firefox-esr';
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

// The one Firefox of this process, started on first use.
let puppeteer = null;
let firefoxBrowser = null;
async function firefox() {
  if (puppeteer === null) {
    try {
      puppeteer = require('puppeteer-core');
    } catch (e) {
      throw new Error(`puppeteer-core is not installed in tests/browser (run scripts/setup.sh): ${e.message}`);
    }
  }
  if (!fs.existsSync(FIREFOX)) throw new Error(`no browser at ${FIREFOX} (run scripts/setup.sh)`);
  if (firefoxBrowser === null) {
    firefoxBrowser = puppeteer.launch({
      browser: 'firefox',
      executablePath: FIREFOX,
      headless: true,
      userDataDir: fs.mkdtempSync(path.join(scratchFolder(), 'firefox-')),
      defaultViewport: null,
    });
  }
  return firefoxBrowser;
}

// Ends the browsers this process started (Firefox's), so that it can exit.
async function closeBrowsers() {
  if (firefoxBrowser === null) return;
  const browser = await firefoxBrowser.catch(() => null);
  firefoxBrowser = null;
  if (browser !== null) await browser.close();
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

// Registry texts for `play`: the driver's section of advanced settings,
// that section with tooltips on, and with tooltips, the button bar and an
// index of the kind `view` (LIST, THUMBNAIL).
const ADVANCED = '[CORE\\PRINTING\\PRINTERS\\SVG\\ADVANCED]\n';
const TOOLTIPS = `${ADVANCED}Tooltips = 1\n`;
const BUTTONS = (view = 'LIST') => `${ADVANCED}Control Buttons = "ALWAYS"\nIndex View = "${view}"\nTooltips = 1\n`;

// Replays a call script with svgplay into a new document and returns the
// document's path. `script` is the script's text, or { file } to replay a
// file; `registry` a list of registry texts, `options` an object of
// numbered host options ({ 4508: 'Title' }). A replay that fails throws
// with svgplay's messages.
function play(script, settings = {}) {
  return replay(script, settings).file;
}

// `play`, answering the document's path (`file`), what svgplay printed
// (`output`: the answers of the query calls, one a line) and what it said
// on standard error (`said`: its warnings).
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
  const run = spawnSync(svgplayPath(), args, { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`svgplay ${args.join(' ')} failed (${run.status}):\n${run.stderr}${run.stdout}`);
  return { file: output, output: run.stdout, said: run.stderr };
}

// One loaded document. Coordinates are CSS pixels of the viewport.
class Document {
  constructor(context, page, profile, url, root = 'svg') {
    this.context = context;
    this.page = page;
    this.profile = profile;
    this.fileUrl = url;
    this.root = root;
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
  // parsed: a document that is not well-formed, or whose root element is
  // not the one expected, counts as a page error.
  async load() {
    await this.page.goto(this.fileUrl, { waitUntil: 'load' });
    const problem = await this.page.evaluate((expected) => {
      const root = document.documentElement;
      const parse = document.getElementsByTagName('parsererror');
      if (parse.length > 0) return parse[0].textContent;
      if (root === null || root.localName !== expected) return `the root element is ${root && root.localName}`;
      return null;
    }, this.root);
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

  // A PNG picture of a part of the viewport ({ x, y, width, height }), as
  // a Buffer.
  async png(clip) {
    return Buffer.from(await this.page.screenshot({ clip }));
  }

  async close() {
    await this.context.close();
    if (this.profile !== null) fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// Whether a request may go out: the document and the files beside it. Any
// other is recorded; a navigation is answered with a small page, anything
// else refused.
function outside(url) {
  return !url.startsWith('file:');
}

// Opens a document in a new context of the process's Firefox.
async function openInFirefox(file, { width, height, root }) {
  const browser = await firefox();
  const context = await browser.createBrowserContext();
  let doc = null;
  try {
    const page = await context.newPage();
    await page.setViewport({ width, height });
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const url = request.url();
      if (!outside(url)) return request.continue();
      if (doc !== null) doc.requests.push(url);
      if (request.isNavigationRequest()) return request.respond({ status: 200, contentType: 'text/html', body: LANDING });
      return request.abort('blockedbyclient');
    });
    doc = new Document(context, page, null, pathToFileURL(path.resolve(file)).href, root);
    doc.clickLink = async () => {
      throw new Error('clickLink is for Chromium only');
    };
    await doc.load();
    return doc;
  } catch (e) {
    await context.close().catch(() => {});
    throw e;
  }
}

// Opens a document file in a fresh browser (`browser`: 'chromium', the
// default, or 'firefox') and loads it. `width` and `height` size the
// viewport (800 x 600 by default); `root` names the document's root
// element ('svg' by default; 'html' for a page that shows a document).
async function openDocument(file, { width = 800, height = 600, browser: which = 'chromium', root = 'svg' } = {}) {
  if (which === 'firefox') return openInFirefox(file, { width, height, root });
  if (which !== 'chromium') throw new Error(`no browser called ${which}`);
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
      if (!outside(url)) return route.continue();
      if (doc !== null) doc.requests.push(url);
      if (request.isNavigationRequest()) return route.fulfill({ status: 200, contentType: 'text/html', body: LANDING });
      return route.abort('blockedbyclient');
    });
    const page = context.pages()[0] || (await context.newPage());
    doc = new Document(context, page, profile, pathToFileURL(path.resolve(file)).href, root);
    await doc.load();
    return doc;
  } catch (e) {
    await context.close().catch(() => {});
    throw e;
  }
}

// A small PNG reader for screenshots and exported pictures (8-bit RGB or
// RGBA, not interlaced): at(x, y) answers the pixel's [r, g, b];
// width and height the picture's size.
function decodePng(buffer) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('ascii', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8) throw new Error(`a PNG of bit depth ${body[8]}`);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`a PNG of colour type ${body[9]}`);
      if (body[12] !== 0) throw new Error('an interlaced PNG');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c;
        const pa = Math.abs(q - a);
        const pb = Math.abs(q - b);
        const pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (v + p) & 0xff;
    }
  }
  return {
    width,
    height,
    at(x, y) {
      const i = Math.round(y) * stride + Math.round(x) * channels;
      return [pixels[i], pixels[i + 1], pixels[i + 2]];
    },
  };
}
// Renders a document file with resvg (the npm package @resvg/resvg-js,
// the system's fonts) in a process of its own: a renderer that aborts
// fails the test rather than end the test run. Answers { status, signal,
// error, width, height, at(x, y) } (at: the pixel's [r, g, b, a]).
function renderWithResvg(file) {
  let resvg;
  try {
    resvg = require.resolve('@resvg/resvg-js');
  } catch (e) {
    throw new Error(`@resvg/resvg-js is not installed in tests/browser (run scripts/setup.sh): ${e.message}`);
  }
  const pixels = path.join(scratchFolder(), `resvg-${++written}.rgba`);
  const program = `
    const fs = require('node:fs');
    const { Resvg } = require(process.argv[1]);
    const picture = new Resvg(fs.readFileSync(process.argv[2]), { font: { loadSystemFonts: true } }).render();
    fs.writeFileSync(process.argv[3], picture.pixels);
    process.stdout.write(JSON.stringify({ width: picture.width, height: picture.height }));`;
  const run = spawnSync(process.execPath, ['-e', program, resvg, file, pixels], { encoding: 'utf8' });
  const answer = { status: run.status, signal: run.signal, error: run.stderr, width: 0, height: 0, at: () => null };
  if (run.status !== 0) return answer;
  const { width, height } = JSON.parse(run.stdout);
  const data = fs.readFileSync(pixels);
  return {
    ...answer,
    width,
    height,
    at(x, y) {
      const i = (Math.round(y) * width + Math.round(x)) * 4;
      return [data[i], data[i + 1], data[i + 2], data[i + 3]];
    },
  };
}

module.exports = {
  openDocument,
  closeBrowsers,
  decodePng,
  play,
  replay,
  renderWithResvg,
  sourceDir,
  scratchFolder,
  ADVANCED,
  TOOLTIPS,
  BUTTONS,
};
