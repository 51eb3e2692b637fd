// Page navigation in a real browser: the control buttons and the index page
// move between the pages; after every click exactly the expected page and
// button bar are shown, read from the page and confirmed by the pixels of a
// screenshot; nothing raises a script error. A viewer without script shows
// the first page alone.
'use strict';

const fs = require('node:fs');
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { closeBrowsers, decodePng, openDocument, play, TOOLTIPS, BUTTONS } = require('./harness');

test.after(closeBrowsers);

const registry = (view, extra = '') => `${BUTTONS(view)}${extra}`;
// The printer's page: 816 x 1056 pixels; the button bar takes 20 above it.
const WIDTH = 816;
const HEIGHT = 1056;
const VIEW = { width: WIDTH, height: HEIGHT + 20 };

// The colour of page k: distinct for every page of a test.
function colour(k) {
  const c = [(k * 67) % 200 + 30, (k * 131) % 200 + 30, (k * 29) % 200 + 30];
  return c;
}
const hex = (c) => c.map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();

// n pages, each a large rectangle in its colour, each ended by the host
// (the last one too, just before the document ends).
function pages(n) {
  let s = 'open\n';
  for (let k = 1; k <= n; k++) s += `define-color c${k} ${hex(colour(k))}\n`;
  for (let k = 1; k <= n; k++) s += `page name=P${k}\ncolor c${k}\nrect 200 300 400 500 fill=solid\nend-page\n`;
  return `${s}close\n`;
}

const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 3);

// The top of the window, where the bar, the pages' rectangles and the
// thumbnails lie.
const SHOT_HEIGHT = 600;
async function picture(doc) {
  return decodePng(await doc.png({ x: 0, y: 0, width: WIDTH, height: SHOT_HEIGHT }));
}

// What the document shows: the page groups and bars that are rendered
// (computed visibility), the index page, the root's view box.
async function state(doc) {
  return doc.evaluate(() => {
    const shown = (e) => e !== null && getComputedStyle(e).visibility === 'visible';
    const pages = Array.from(document.querySelectorAll('g[id^="Page"]'))
      .filter((g) => shown(g) && Array.from(g.children).some((c) => c.localName === 'rect' && shown(c)))
      .map((g) => Number(g.id.slice(4)));
    const bars = Array.from(document.querySelectorAll('g[id^="controlsgroup"]'))
      .filter((g) => shown(g))
      .map((g) => Number(g.id.slice(13)));
    return {
      pages,
      bars,
      index: shown(document.getElementById('IndexPage')),
      viewBox: document.documentElement.getAttribute('viewBox'),
    };
  });
}

// Clicks the face of button `b` of bar `bar` (where the page shows it).
async function clickButton(doc, b, bar) {
  const box = await doc.evaluate(
    ([id]) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    },
    [`button${b}${bar}`],
  );
  await doc.click(box.x, box.y);
}

// Clicks the index entry of page g (LIST: its link; THUMBNAIL: its cell).
async function clickEntry(doc, g) {
  const box = await doc.evaluate((k) => {
    const links = Array.from(document.querySelectorAll('#IndexPage text')).filter(
      (t) => t.textContent === `Page ${k}`,
    );
    const r = links[0].getBoundingClientRect();
    return { x: r.x + 4, y: r.y + r.height / 2 };
  }, g);
  await doc.click(box.x, box.y);
}

// One page shown: exactly page k and its bar, the page's colour on screen
// where its rectangle lies (and no other page's colour there).
async function expectPage(doc, k, n, what) {
  const s = await state(doc);
  assert.deepEqual(s.pages, [k], `${what}: the page shown`);
  assert.deepEqual(s.bars, [k], `${what}: the bar shown`);
  assert.equal(s.index, false, `${what}: the index is hidden`);
  const shot = await picture(doc);
  // The rectangle's middle: (400, 550) on the page, 20 below the bar.
  assert.ok(same(shot.at(400, 570), colour(k)), `${what}: page ${k}'s colour on screen, got ${shot.at(400, 570)}`);
  // The Index button's face on the bar, left of its label (a page alone
  // shows no bar: its view box is the page).
  const face = await doc.evaluate((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return { x: r.x + 10, y: r.y + r.height / 2 };
  }, `button2${k}`);
  if (n > 1) {
    const seen = shot.at(face.x, face.y);
    assert.ok(same(seen, [0xf1, 0xea, 0xcb]) || same(seen, [0xcf, 0xde, 0xeb]), `${what}: the bar on screen, got ${seen}`);
  }
  for (let other = 1; other <= n; other++) {
    if (other !== k) assert.ok(!same(shot.at(400, 570), colour(other)), `${what}: page ${other} not on screen`);
  }
}

async function expectIndex(doc, n, view, what) {
  const s = await state(doc);
  assert.equal(s.index, true, `${what}: the index is shown`);
  assert.deepEqual(s.bars, [n + 1], `${what}: only the index page's bar`);
  if (view === 'LIST') {
    assert.deepEqual(s.pages, [], `${what}: no page shown with the list`);
  } else {
    assert.equal(s.pages.length, n, `${what}: every page laid over its thumbnail`);
    // Each thumbnail shows its page: its colour inside its cell.
    const cells = await doc.evaluate((count) => {
      const out = [];
      for (let k = 1; k <= count; k++) {
        const r = document.getElementById(`Page${k}`).getBoundingClientRect();
        const cell = document.getElementById(`button${k + 6}${count + 1}`).getBoundingClientRect();
        out.push({ page: { x: r.x, y: r.y, w: r.width, h: r.height }, cell: { x: cell.x, y: cell.y, w: cell.width, h: cell.height } });
      }
      return out;
    }, n);
    const shot = await picture(doc);
    cells.forEach(({ page, cell }, i) => {
      const k = i + 1;
      assert.ok(page.w > 0 && page.h > 0, `${what}: thumbnail ${k} has a size`);
      assert.ok(page.x >= cell.x - 1 && page.x + page.w <= cell.x + cell.w + 1, `${what}: thumbnail ${k} fits its cell across`);
      assert.ok(page.y >= cell.y - 1 && page.y + page.h <= cell.y + cell.h + 1, `${what}: thumbnail ${k} fits its cell down`);
      // The page's rectangle (200..600, 300..800 of 816 x 1056) in the reduced copy.
      const x = page.x + (page.w * 400) / WIDTH;
      const y = page.y + (page.h * 550) / HEIGHT;
      // Seen through the entry's half transparent face.
      const seen = shot.at(x, y);
      const through = colour(k).map((v, j) => Math.round((v + [0xf1, 0xea, 0xcb][j]) / 2));
      if (y < SHOT_HEIGHT) assert.ok(same(seen, through), `${what}: thumbnail ${k} shows its page, got ${seen}`);
    });
  }
}

// The walk of every test: next to the end and one more, previous back to
// the start and one more, last, first, the index from a middle page, an
// entry, the index again, the last entry, the index from the index bar's
// first button... checking after every click.
async function walk(doc, n, view) {
  await expectPage(doc, 1, n, 'loaded');
  for (let k = 1; k < n; k++) {
    await clickButton(doc, 5, k);
    await expectPage(doc, k + 1, n, `next from ${k}`);
  }
  await clickButton(doc, 5, n); // the last page's Next goes nowhere
  await expectPage(doc, n, n, 'next on the last page');
  for (let k = n; k > 1; k--) {
    await clickButton(doc, 4, k);
    await expectPage(doc, k - 1, n, `previous from ${k}`);
  }
  await clickButton(doc, 6, 1);
  await expectPage(doc, n, n, 'last from the first');
  await clickButton(doc, 3, n);
  await expectPage(doc, 1, n, 'first from the last');
  const middle = Math.max(1, Math.floor((n + 1) / 2));
  if (middle > 1) {
    await clickButton(doc, 6, 1);
    for (let k = n; k > middle; k--) await clickButton(doc, 4, k);
    await expectPage(doc, middle, n, 'back to the middle');
  }
  if (n === 1) return;
  await clickButton(doc, 2, middle);
  await expectIndex(doc, n, view, `index from page ${middle}`);
  await clickEntry(doc, 1);
  await expectPage(doc, 1, n, 'entry 1');
  await clickButton(doc, 5, 1);
  await expectPage(doc, 2, n, 'next after the entry');
  await clickButton(doc, 2, 2);
  await expectIndex(doc, n, view, 'index from page 2');
  await clickEntry(doc, n);
  await expectPage(doc, n, n, `entry ${n}`);
  await clickButton(doc, 2, n);
  await clickButton(doc, 3, n + 1);
  await expectPage(doc, 1, n, 'first from the index bar');
  await clickButton(doc, 2, 1);
  await clickButton(doc, 6, n + 1);
  await expectPage(doc, n, n, 'last from the index bar');
  // Fold the bar away and back.
  await clickButton(doc, 1, n);
  let s = await state(doc);
  assert.deepEqual(s.bars, [], 'the bar folded away');
  const strip = await doc.evaluate((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return { x: r.x + 300, y: r.y + r.height / 2 };
  }, `onbutton${n}`);
  await doc.click(strip.x, strip.y);
  s = await state(doc);
  assert.deepEqual(s.bars, [n], 'the bar back');
}

// Firefox walks three pages. (A page alone shows no bar in a browser: its
// script sets the view box to the page. Chromium takes the walk's clicks on
// its buttons, above the window, as clicks on nothing; Firefox refuses
// them.)
for (const browser of ['chromium', 'firefox']) {
  for (const view of ['LIST', 'THUMBNAIL']) {
    for (const n of browser === 'chromium' ? [1, 3, 12] : [3]) {
      test(`${n} page(s), ${view} index, in ${browser}: every button and entry shows exactly one page and its bar`, async () => {
        const file = play(pages(n), { registry: [registry(view)], name: `walk-${view}-${n}` });
        const doc = await openDocument(file, { ...VIEW, browser });
        try {
          await walk(doc, n, view);
          assert.deepEqual(doc.errors, []);
        } finally {
          await doc.close();
        }
      });
    }
  }
}

test('a compressed document pages as the plain one does', async () => {
  const compressed = 'Compression Enabled = "ALWAYS"\nCompression Method = "DEFLATE"\nCompression Header = "GZIP"\n';
  const file = play(pages(3), { registry: [registry('THUMBNAIL', compressed)], name: 'walk-compressed' });
  const plain = zlib.gunzipSync(fs.readFileSync(file));
  const copy = `${file}.svg`;
  fs.writeFileSync(copy, plain);
  const doc = await openDocument(copy, VIEW);
  try {
    await walk(doc, 3, 'THUMBNAIL');
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

// A viewer without script shows the first page below its bar, in the
// view box the document gives the page and its bar. A document of one page
// has its bar whether the host ends the page or the end of the document
// does (a page ended with the document once had none, and such a viewer
// showed a blank band where the bar belongs).
const ONE_PAGE_ENDED_WITH_THE_DOCUMENT = pages(1).replace('end-page\nclose', 'close');
for (const [what, script] of [
  ['three pages', pages(3)],
  ['one page the host ends', pages(1)],
  ['one page the end of the document ends', ONE_PAGE_ENDED_WITH_THE_DOCUMENT],
]) {
  test(`a viewer without script shows the first page alone, below its bar: ${what}`, async () => {
    const file = play(script, { registry: [registry('LIST')], name: 'no-script' });
    // The document as written, its script and onload hook removed.
    const text = fs.readFileSync(file, 'utf8').replace(/<script[\s\S]*<\/script>/, '').replace("onload='Init(evt)'", '');
    const bare = `${file}.bare.svg`;
    fs.writeFileSync(bare, text);
    const view = await openDocument(bare, VIEW);
    try {
      const s = await state(view);
      assert.deepEqual(s.pages, [1]);
      assert.deepEqual(s.bars, [1]);
      assert.equal(s.index, false);
      assert.equal(s.viewBox, `0 0 ${WIDTH} ${HEIGHT + 20}`);
      const shot = await picture(view);
      assert.ok(same(shot.at(400, 570), colour(1)), `page 1 on screen, got ${shot.at(400, 570)}`);
      // The Index button's face on the bar, left of its label.
      const face = await view.evaluate(() => {
        const r = document.getElementById('button21').getBoundingClientRect();
        return { x: r.x + 10, y: r.y + r.height / 2 };
      });
      assert.ok(face.y > 0 && face.y < 20, `the bar in the band above the page: ${face.y}`);
      assert.ok(same(shot.at(face.x, face.y), [0xf1, 0xea, 0xcb]), `the bar on screen, got ${shot.at(face.x, face.y)}`);
      assert.deepEqual(view.errors, []);
    } finally {
      await view.close();
    }
  });
}

// A browser shows the one page ended with the document as the one page the
// host ends: the page alone, its buttons doing nothing.
test('one page ended with the document pages as one page the host ends', async () => {
  const file = play(ONE_PAGE_ENDED_WITH_THE_DOCUMENT, { registry: [registry('LIST')], name: 'one-page' });
  const doc = await openDocument(file, VIEW);
  try {
    await walk(doc, 1, 'LIST');
    assert.equal((await state(doc)).viewBox, `0 0 ${WIDTH} ${HEIGHT}`);
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

test('pages that run on are all shown once the script has run, at one pixel a unit', async () => {
  const file = play(pages(3), { registry: [TOOLTIPS], name: 'continuous' });
  // A window smaller than one page: the pages keep their size, one below
  // the other, and the window scrolls over them.
  const doc = await openDocument(file, { width: 408, height: 600 });
  try {
    const boxes = await doc.evaluate(() =>
      Array.from(document.querySelectorAll('svg > g > rect')).map((r) => {
        const b = r.getBoundingClientRect();
        return { x: b.x, y: b.y, width: b.width, height: b.height };
      }),
    );
    assert.deepEqual(boxes, [0, 1, 2].map((k) => ({ x: 200, y: 300 + k * HEIGHT, width: 400, height: 500 })));
    const scroll = await doc.evaluate(() => document.scrollingElement.scrollHeight);
    assert.ok(scroll >= 3 * HEIGHT, `the window scrolls over the three pages (${scroll})`);
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

test('five hundred pages load and page from first to last quickly', async () => {
  const n = 500;
  const file = play(pages(n), { registry: [registry('THUMBNAIL')], name: 'five-hundred' });
  const started = Date.now();
  const doc = await openDocument(file, VIEW);
  const load = Date.now() - started;
  try {
    // A few clicks as a person makes them, then the rest of the way to the
    // last page with the script time of each step measured in the page.
    await clickButton(doc, 5, 1);
    await clickButton(doc, 5, 2);
    await expectPage(doc, 3, 3, 'two clicks on Next');
    const times = await doc.evaluate((count) => {
      const out = [];
      for (let k = 3; k < count; k++) {
        const t = performance.now();
        displayNextPage(k);
        out.push(performance.now() - t);
      }
      const t = performance.now();
      gotoIndex(count);
      out.push(performance.now() - t);
      const u = performance.now();
      gotoPage(count);
      out.push(performance.now() - u);
      return out;
    }, n);
    const steps = times.slice(0, -2);
    const s = await state(doc);
    assert.deepEqual(s.pages, [n]);
    assert.deepEqual(s.bars, [n]);
    const average = steps.reduce((a, b) => a + b, 0) / steps.length;
    console.log(
      `# 500 pages: loaded in ${load} ms; Next ${average.toFixed(3)} ms of script a click on average, ` +
        `${Math.max(...steps).toFixed(3)} ms at most; the index ${times[times.length - 2].toFixed(1)} ms, ` +
        `an entry ${times[times.length - 1].toFixed(1)} ms`,
    );
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

// The index's title names the output file: a long name on a narrow page
// widens the index view to hold the whole title, in both views.
for (const view of ['LIST', 'THUMBNAIL']) {
  test(`the index view holds its whole title, ${view}`, async () => {
    const script = 'open width=528 height=400\n' +
      [1, 2].map((k) => `page name=P${k}\nrect 20 20 100 100 fill=solid\nend-page\n`).join('') + 'close\n';
    const file = play(script, { registry: [registry(view)], name: `index-title-${'long'.repeat(6)}-dtd1-bt` });
    const doc = await openDocument(file, { width: 1000, height: 600 });
    try {
      const seen = await doc.evaluate((count) => {
        gotoIndex(count);
        const title = document.querySelector('#IndexPage text');
        const box = title.getBBox();
        const group = document.getElementById('IndexPage').transform.baseVal.consolidate().matrix;
        const view = document.documentElement.viewBox.baseVal;
        return { text: title.textContent, left: box.x + group.e, right: box.x + box.width + group.e,
                 viewLeft: view.x, viewRight: view.x + view.width };
      }, 2);
      assert.match(seen.text, /^SVG Index for index-title-(long){6}-dtd1-bt-\d+\.svg$/);
      assert.ok(seen.left >= seen.viewLeft, `the title begins in the view: ${JSON.stringify(seen)}`);
      assert.ok(seen.right <= seen.viewRight, `the title ends in the view: ${JSON.stringify(seen)}`);
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  });
}
