// Tooltips in a real browser: the pointer over a hot spot shows the hot
// spot's lines next to it, on every page, in a scrolled or zoomed view;
// moving off hides them; nothing the pointer does raises a script error; the
// script parses and is the same in plain and compressed documents.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const { openDocument, closeBrowsers, decodePng, play, scratchFolder, TOOLTIPS } = require('./harness');

test.after(closeBrowsers);

const COMPRESSED = `${TOOLTIPS}Compression Enabled = "ALWAYS"\nCompression Method = "DEFLATE"\nCompression Header = "GZIP"\n`;
const HOT_SPOT_STYLE = 'fill: none; stroke: none; pointer-events: visibleFill ';
// How far the tooltip's box may be from the pointer, in viewport pixels.
const NEAR = 40;

// A page (the printer's, 816 x 1056) with a description, areas of 3, 1 and
// 8 lines, a link without lines and an area in the lower right corner whose
// second line is empty.
const ONE_PAGE = `
open
page name=Chart description="Monthly figures\\rfrom the ledger"
color 0
rect 40 40 736 976 fill=solid
link page=Chart points="100,100 300,200" href="https://example.org/a" title="First\\rSecond\\rThird"
link page=Chart points="400,100 600,200" title="Only one"
tooltip page=Chart points="100,300 250,300 175,420" alt="Alt line" title="t1\\rt2\\rt3\\rt4\\rt5\\rt6\\rt7\\rt8"
link page=Chart points="400,300 600,380" href="https://example.org/none"
tooltip page=Chart points="700,960 810,1050" title="Corner\\r\\rthird after an empty line"
close
`;
// In the order of the hot spots; null: the hot spot shows no tooltip.
const ONE_PAGE_LINES = [
  ['Monthly figures', 'from the ledger'],
  ['First', 'Second', 'Third'],
  ['Only one'],
  ['Alt line', 't1', 't2', 't3', 't4', 't5', 't6', 't7'],
  null,
  // An empty line is no line.
  ['Corner', 'third after an empty line'],
];

// Three pages that run on below each other, the document sized (host
// options) to hold all three.
const THREE_PAGES = `
open
page name=One
rect 40 40 720 520 fill=solid
link page=One points="100,100 300,200" title="Page one"
end-page
page name=Two
rect 40 40 720 520 fill=solid
tooltip page=Two points="100,990 300,1045" title="Near the lower edge\\rof page two"
end-page
page name=Three
rect 40 40 720 520 fill=solid
tooltip page=Three points="100,200 300,300" title="Third page\\rsecond line"
tooltip page=Three points="720,50 810,100" title="At the right edge, a line of some length"
close
`;
const THREE_PAGE_OPTIONS = { 4509: '3168', 4510: '816', 4513: '0 0 816 3168' };

// ------------------------------------------------------------- helpers

// The hot-spot shapes in document order: their centre and box in viewport
// pixels.
async function hotSpots(doc) {
  return doc.evaluate(
    (style) =>
      Array.from(document.querySelectorAll('rect, polygon'))
        .filter((s) => s.getAttribute('style') === style)
        .map((s) => {
          const r = s.getBoundingClientRect();
          return { centre: [r.x + r.width / 2, r.y + r.height / 2], box: { x: r.x, y: r.y, width: r.width, height: r.height } };
        }),
    HOT_SPOT_STYLE,
  );
}

// Each tooltip group: visible or not, the lines it shows and its box in
// viewport pixels.
async function tooltips(doc) {
  return doc.evaluate(() => {
    const out = {};
    for (const kind of ['ToolTip', 'singleTip']) {
      const group = document.querySelector(`g[id^="${kind}"]`);
      if (group === null) continue;
      const r = group.querySelector('rect').getBoundingClientRect();
      out[kind] = {
        visible: group.getAttribute('visibility') === 'visible',
        lines: Array.from(group.querySelectorAll('tspan'))
          .filter((t) => t.getAttribute('display') !== 'none')
          .map((t) => t.textContent),
        box: { x: r.x, y: r.y, width: r.width, height: r.height },
        text: (() => {
          const t = group.querySelector('text').getBoundingClientRect();
          return { x: t.x, y: t.y, width: t.width, height: t.height };
        })(),
      };
    }
    return out;
  });
}

// The distance from a point to a box (0 inside it).
function distance([x, y], box) {
  const dx = Math.max(box.x - x, 0, x - (box.x + box.width));
  const dy = Math.max(box.y - y, 0, y - (box.y + box.height));
  return Math.hypot(dx, dy);
}

// Moves the pointer to `point` and checks what shows: `lines` in the group
// `kind` (the other hidden), or nothing for null, the box within `near`
// pixels of the pointer. Returns the shown group.
async function expectTooltip(doc, point, kind, lines, what, near = NEAR) {
  await doc.move(...point);
  const state = await tooltips(doc);
  if (lines === null) {
    for (const [k, group] of Object.entries(state)) assert.equal(group.visible, false, `${what}: ${k} hidden`);
    return null;
  }
  const group = state[kind];
  assert.ok(group, `${what}: the document has the ${kind} group`);
  assert.equal(group.visible, true, `${what}: ${kind} visible`);
  assert.deepEqual(group.lines, lines, `${what}: the lines shown`);
  for (const [k, other] of Object.entries(state)) if (k !== kind) assert.equal(other.visible, false, `${what}: ${k} hidden`);
  const d = distance(point, group.box);
  assert.ok(d <= near, `${what}: the box ${JSON.stringify(group.box)} is ${d.toFixed(1)} px from the pointer ${point}`);
  assert.ok(group.box.height >= group.text.height && group.box.width >= group.text.width, `${what}: the box holds the text`);
  return group;
}

async function expectHidden(doc, point, what) {
  await doc.move(...point);
  const state = await tooltips(doc);
  for (const [k, group] of Object.entries(state)) assert.equal(group.visible, false, `${what}: ${k} hidden`);
}

// The text of the document's script block.
function scriptOf(file) {
  let bytes = fs.readFileSync(file);
  if (bytes[0] === 0x1f && bytes[1] === 0x8b) bytes = zlib.gunzipSync(bytes);
  const text = bytes.toString('utf8');
  const open = '<script type="text/ecmascript"><![CDATA[';
  const from = text.indexOf(open);
  const to = text.indexOf(']]></script>', from);
  assert.ok(from >= 0 && to > from, `${file} has a script block`);
  return text.slice(from + open.length, to);
}

// `node --check` over a script text.
function checkSyntax(script, name) {
  const file = path.join(scratchFolder(), `${name}.js`);
  fs.writeFileSync(file, script);
  try {
    execFileSync(process.execPath, ['--check', file], { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    assert.fail(`${name}: the script does not parse:\n${e.stderr}`);
  }
}

// ---------------------------------------------------------------- tests

for (const browser of ['chromium', 'firefox']) test(`each hot spot of a page shows its own lines next to the pointer, and moving off hides them, in ${browser}`, async () => {
  const file = play(ONE_PAGE, { registry: [TOOLTIPS], name: 'one-page' });
  // Wider than the page: the page (one pixel a unit) stands at the left,
  // the root element's background beside it.
  const doc = await openDocument(file, { width: 916, height: 1056, browser });
  try {
    const spots = await hotSpots(doc);
    assert.equal(spots.length, ONE_PAGE_LINES.length);
    const outside = [880, 300];
    assert.equal(await doc.elementAt(...outside), 'svg', 'the root element is under the pointer beside the page');
    // The description covers the page: away from the areas it shows, all
    // its lines, in the area tooltip.
    await expectTooltip(doc, [spots[0].box.x + 30, spots[0].box.y + 30], 'ToolTip', ONE_PAGE_LINES[0], 'description');
    await expectHidden(doc, outside, 'beside the page');
    // Longest first, so that lines of an earlier tooltip would show.
    for (const k of [3, 2, 1, 4, 5]) {
      const what = `hot spot ${k}`;
      const shown = await expectTooltip(doc, spots[k].centre, 'ToolTip', ONE_PAGE_LINES[k], what);
      // The box is sized from the lines shown (12 pixel lines, 10 around).
      if (shown !== null) assert.ok(shown.box.height <= 12 * ONE_PAGE_LINES[k].length + 10 + 6, `${what}: box height`);
      await expectHidden(doc, outside, `${what}, then beside the page`);
    }
    // The corner's box stays on the page: left of the right edge, above the
    // pointer since it would cross the lower edge.
    const corner = await expectTooltip(doc, spots[5].centre, 'ToolTip', ONE_PAGE_LINES[5], 'corner');
    assert.ok(corner.box.x + corner.box.width <= 816 + 1, `corner: ${JSON.stringify(corner.box)} left of the page's edge`);
    // (Its lower edge on the pointer's line; Firefox's box counts half the
    // outline's width.)
    assert.ok(corner.box.y + corner.box.height <= spots[5].centre[1] + 1, 'corner: above the pointer');
    // The bars between the areas and the background lie under the pointer
    // with no error.
    for (const point of [[450, 250], [5, 5], [911, 1050], [450, 1055]]) await doc.move(...point);
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

// Scrolled views, in both browsers: the pointer's place on the page is
// read the same way whatever the window's scroll, a box that would cross
// its page's lower edge stands above the pointer by its own size, and a
// box stays within the part of the window that shows (the window less its
// scroll bars) as well as within the page.
// Each case: the document, the window, what is done before the pointer
// moves (a scroll, the index shown) and where the pointer rests (a hot
// spot by its index among the hot-spot shapes, an element by its id, or a
// point of the window); each box is next to the pointer (within `near`
// pixels), inside the part of the window that shows, below or above the
// pointer as `side` says and, with `bottom` or `right`, within that page
// edge (in window pixels); with `page`, within the page (the box of its
// description's rectangle, the largest hot-spot shape).
const TALL_PAGE = `
open width=800 height=1200
page name=Tall
rect 40 40 720 1120 fill=solid
tooltip page=Tall points="300,760 500,840" title="Middle\\rof the page"
tooltip page=Tall points="100,1120 300,1190" title="Near the lower edge\\rsecond\\rthird"
close
`;
// The issue's page: 800 x 600, a hot spot of three lines whose box, below
// the pointer, would end 8 pixels past the lower edge.
const LOW_SPOT = `
open width=800 height=600
page name=Low
rect 40 40 720 520 fill=solid
tooltip page=Low points="100,500 300,560" title="One\\rTwo\\rThree"
close
`;
// Eight pages too narrow for a row of thumbnails: the index is wider than
// a page and than the window.
const NARROW_PAGES =
  'open width=300 height=400\n' +
  Array.from({ length: 8 }, (_, i) => `page name=P${i + 1}\nrect 20 20 260 360 fill=solid\nend-page\n`).join('') +
  'close\n';
const NARROW_REGISTRY = `${TOOLTIPS}Control Buttons = "ALWAYS"\nIndex View = "THUMBNAIL"\n`;
// A page wider and taller than the windows below, its description's first
// line about 300 pixels wide: wider than the room between the pointer and
// a window edge it stands near.
const WIDE_PAGE = `
open width=1200 height=800
page name=Wide description="The description of a page wider than the window\\rsecond line"
rect 40 40 1120 720 fill=solid
close
`;
const WIDE_LINES = ['The description of a page wider than the window', 'second line'];
// Near the left and the right edge of a window 500 pixels wide.
const BESIDE_WINDOW_EDGES = [
  { at: [20, 100], lines: WIDE_LINES, side: 'below', page: true },
  { at: [470, 100], lines: WIDE_LINES, side: 'below', page: true },
];
// An 800 x 600 page that a host view box of its upper left quarter shows.
const VIEWED_PAGE = `
open width=800 height=600
page name=Viewed description="Near the lower right of the view\\rsecond\\rthird"
rect 40 40 720 520 fill=solid
close
`;
const VIEWED_LINES = ['Near the lower right of the view', 'second', 'third'];
const QUARTER_VIEW = { 4513: '0 0 400 300' };

// Shows the index page through page one's Index button and waits until it
// is drawn.
async function showIndex(doc) {
  const button = await doc.evaluate(() => {
    const r = document.getElementById('button21').getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  });
  await doc.click(...button);
  let shown = false;
  for (let tries = 0; tries < 100 && !shown; ++tries) {
    shown = await doc.evaluate(() => document.getElementById('IndexPage').getAttribute('visibility') === 'visible');
    if (!shown) await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.ok(shown, 'the Index button shows the index page');
  await doc.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

const SCROLLED = [
  {
    name: 'pages that run on, a window one page tall, scrolled to page three',
    script: THREE_PAGES,
    options: THREE_PAGE_OPTIONS,
    window: { width: 816, height: 1056 },
    scroll: [0, 2112],
    probes: [
      { spot: 2, lines: ['Third page', 'second line'], side: 'below' },
      { spot: 3, lines: ['At the right edge, a line of some length'], side: 'below', right: 816 },
    ],
  },
  {
    name: 'pages that run on, a window one page tall, scrolled to page two\'s lower edge',
    script: THREE_PAGES,
    options: THREE_PAGE_OPTIONS,
    window: { width: 816, height: 1056 },
    scroll: [0, 2012],
    // page two ends at 2112 - 2012 = 100
    probes: [{ spot: 1, lines: ['Near the lower edge', 'of page two'], side: 'above', bottom: 100 }],
  },
  {
    name: 'one page taller than the window, scrolled to its end',
    script: TALL_PAGE,
    window: { width: 800, height: 600 },
    scroll: [0, 600],
    probes: [
      { spot: 0, lines: ['Middle', 'of the page'], side: 'below' },
      { spot: 1, lines: ['Near the lower edge', 'second', 'third'], side: 'above', bottom: 600 },
    ],
  },
  {
    name: 'an index wider than the window, scrolled sideways to its end',
    script: NARROW_PAGES,
    registry: NARROW_REGISTRY,
    window: { width: 400, height: 500 },
    index: true,
    scroll: [10000, 0],
    // the thumbnails of pages 3 to 6, the last at the index's right end
    probes: [3, 4, 5, 6].map((g) => ({ id: `button${g + 6}9`, single: [`Click to go to page ${g}`], side: 'below' })),
  },
  {
    name: 'a hot spot three lines above the lower edge of an 800 x 600 page',
    script: LOW_SPOT,
    window: { width: 800, height: 600 },
    probes: [{ at: [157, 535], lines: ['One', 'Two', 'Three'], side: 'above', bottom: 600 }],
  },
  // Beside the window's edges inside the page: the box is moved in from
  // the window's edge, not the page's.
  {
    name: 'a page wider than the window, scrolled sideways a little',
    script: WIDE_PAGE,
    window: { width: 500, height: 400 },
    scroll: [150, 0],
    probes: BESIDE_WINDOW_EDGES,
  },
  {
    name: 'a page wider than the window, scrolled sideways to its right end',
    script: WIDE_PAGE,
    window: { width: 500, height: 400 },
    scroll: [10000, 0],
    probes: BESIDE_WINDOW_EDGES,
  },
  {
    name: 'a page wider than the window, scrolled sideways back to its left end',
    script: WIDE_PAGE,
    window: { width: 500, height: 400 },
    scroll: [10000, 0],
    back: [0, 0],
    probes: BESIDE_WINDOW_EDGES,
  },
  {
    name: 'a page taller than the window, near the window\'s lower edge',
    script: WIDE_PAGE,
    window: { width: 500, height: 400 },
    scroll: [150, 100],
    probes: [{ at: [470, 375], lines: WIDE_LINES, side: 'above', page: true }],
  },
  // A host view box smaller than the page: the page reaches beyond the
  // window, at one unit a pixel and at two.
  {
    name: 'a host view box of a quarter of the page, near the view\'s lower right',
    script: VIEWED_PAGE,
    options: QUARTER_VIEW,
    window: { width: 400, height: 300 },
    probes: [
      { at: [380, 280], lines: VIEWED_LINES, side: 'above', page: true },
      { at: [20, 280], lines: VIEWED_LINES, side: 'above', page: true },
      { at: [380, 20], lines: VIEWED_LINES, side: 'below', page: true },
    ],
  },
  {
    name: 'a host view box of a quarter of the page, zoomed to twice its size, near the view\'s lower right',
    script: VIEWED_PAGE,
    options: QUARTER_VIEW,
    window: { width: 800, height: 600 },
    near: 2 * NEAR,
    probes: [
      { at: [770, 570], lines: VIEWED_LINES, side: 'above', page: true },
      { at: [770, 30], lines: VIEWED_LINES, side: 'below', page: true },
    ],
  },
];

for (const browser of ['chromium', 'firefox']) {
  for (const c of SCROLLED) {
    test(`${c.name}: each tooltip next to the pointer, in ${browser}`, async () => {
      const file = play(c.script, { registry: [c.registry || TOOLTIPS], options: c.options || {}, name: 'scrolled' });
      const doc = await openDocument(file, { ...c.window, browser });
      try {
        if (c.index) await showIndex(doc);
        if (c.scroll) {
          await doc.evaluate(([x, y]) => window.scrollTo(x, y), c.scroll);
          const scrolled = await doc.evaluate(() => [window.scrollX, window.scrollY]);
          assert.ok(scrolled[0] > 0 || scrolled[1] > 0, `the window scrolls (${scrolled})`);
        }
        if (c.back) await doc.evaluate(([x, y]) => window.scrollTo(x, y), c.back);
        // The part of the window that shows, less its scroll bars.
        const seen = await doc.evaluate(() => ({ width: window.visualViewport.width, height: window.visualViewport.height }));
        for (const probe of c.probes) {
          let point = probe.at;
          if (probe.spot !== undefined) point = (await hotSpots(doc))[probe.spot].centre;
          if (probe.id !== undefined) {
            point = await doc.evaluate((id) => {
              const r = document.getElementById(id).getBoundingClientRect();
              return [r.x + r.width / 2, r.y + r.height / 2];
            }, probe.id);
          }
          const kind = probe.single ? 'singleTip' : 'ToolTip';
          const what = `${browser}, ${c.name}, ${(probe.lines || probe.single)[0]} at ${point.map((v) => v.toFixed(1))}`;
          const shown = await expectTooltip(doc, point, kind, probe.lines || probe.single, what, c.near);
          const box = shown.box;
          console.log(`${what}: box ${JSON.stringify(box)}, window ${JSON.stringify(seen)}`);
          // (1 pixel for the box's outline, which Firefox counts: 2 at two
          // pixels a unit.)
          const outline = c.near ? 2 : 1;
          assert.ok(
            box.x >= -outline && box.y >= -outline && box.x + box.width <= seen.width + outline && box.y + box.height <= seen.height + outline,
            `${what}: the box ${JSON.stringify(box)} is inside the part of the window that shows, ${JSON.stringify(seen)}`,
          );
          if (probe.page) {
            const spots = await hotSpots(doc);
            const page = spots.reduce((a, b) => (b.box.width * b.box.height > a.box.width * a.box.height ? b : a)).box;
            assert.ok(
              box.x >= page.x - outline && box.y >= page.y - outline &&
                box.x + box.width <= page.x + page.width + outline && box.y + box.height <= page.y + page.height + outline,
              `${what}: the box ${JSON.stringify(box)} is inside the page ${JSON.stringify(page)}`,
            );
          }
          if (probe.side === 'below') assert.ok(box.y > point[1], `${what}: below the pointer`);
          if (probe.side === 'above') assert.ok(box.y + box.height <= point[1] + 1, `${what}: above the pointer`);
          if (probe.bottom !== undefined) assert.ok(box.y + box.height <= probe.bottom + 1, `${what}: above the page's lower edge`);
          if (probe.right !== undefined) assert.ok(box.x + box.width <= probe.right + 1, `${what}: left of the page's right edge`);
        }
        assert.deepEqual(doc.errors, []);
      } finally {
        await doc.close();
      }
    });
  }
}

// A document shown as an image runs no script: a page that shows documents
// with tooltips (one of them with a host view box) in images draws their
// pages, and the pointer over them raises no error.
for (const browser of ['chromium', 'firefox']) {
  test(`documents with tooltips shown as images draw their pages with no error, in ${browser}`, async () => {
    const files = [
      play(WIDE_PAGE, { registry: [TOOLTIPS], name: 'as-image' }),
      play(VIEWED_PAGE, { registry: [TOOLTIPS], options: QUARTER_VIEW, name: 'as-image-viewed' }),
    ];
    const html = path.join(scratchFolder(), `as-images-${browser}.html`);
    const images = files.map((f) => `<img src="${path.basename(f)}" width="408" height="528">`).join('');
    fs.writeFileSync(html, `<!DOCTYPE html><html><body style="margin: 0">${images}</body></html>\n`);
    const page = await openDocument(html, { width: 900, height: 600, browser, root: 'html' });
    try {
      const decoded = await page.evaluate(() =>
        Promise.all(Array.from(document.images).map((i) => i.decode().then(() => 'drawn', (e) => `not drawn: ${e}`))),
      );
      assert.deepEqual(decoded, ['drawn', 'drawn']);
      for (const point of [[204, 264], [400, 500], [612, 264], [810, 400]]) await page.move(...point);
      // Each page's dark rectangle at the image's middle (each drawn at the
      // image's width and centred: the first page, the second's view box).
      const shot = decodePng(await page.png({ x: 0, y: 0, width: 900, height: 600 }));
      for (const [x, y] of [[204, 264], [612, 264]]) {
        const [r, g, b] = shot.at(x, y);
        assert.ok(r + g + b < 60, `the image at ${x},${y} is drawn dark: ${[r, g, b]}`);
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
}

// The box of a tooltip of two lines shown after one of eight: as large as
// the two lines in both browsers (Firefox once counted the blanks between
// the hidden line elements into the text's box: 140 x 109 against 68 x 36).
test('the box of a short tooltip after a long one fits its lines in Chromium and Firefox alike', async () => {
  const script =
    'open width=600 height=400\npage name=P\nrect 10 10 580 380 fill=solid\n' +
    'tooltip page=P points="50,50 250,150" title="one\\rtwo\\rthree\\rfour\\rfive\\rsix\\rseven\\reight"\n' +
    'tooltip page=P points="300,50 500,150" title="first\\rsecond"\nclose\n';
  const file = play(script, { registry: [TOOLTIPS], name: 'box-size' });
  const boxes = {};
  for (const browser of ['chromium', 'firefox']) {
    const doc = await openDocument(file, { width: 600, height: 400, browser });
    try {
      const spots = await hotSpots(doc);
      await expectTooltip(doc, spots[0].centre, 'ToolTip', ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight'], `${browser}, eight lines`);
      const shown = await expectTooltip(doc, spots[1].centre, 'ToolTip', ['first', 'second'], `${browser}, two lines`);
      boxes[browser] = shown.box;
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  }
  console.log(`the box of two lines after eight: ${JSON.stringify(boxes)}`);
  for (const side of ['width', 'height']) {
    const off = Math.abs(boxes.firefox[side] - boxes.chromium[side]) / boxes.chromium[side];
    assert.ok(off <= 0.1, `the box's ${side}: ${boxes.firefox[side]} in Firefox against ${boxes.chromium[side]} in Chromium`);
  }
  // Two lines of 12 pixels and 10 around them.
  assert.ok(boxes.chromium.height <= 2 * 12 + 10 + 6, `the box's height: ${boxes.chromium.height}`);
});

// Each page's description is its own: a page that gives none shows no
// description, not the one of the page before; and on pages shown one at a
// time, the hidden pages' hot spots take no pointer.
for (const browser of ['chromium', 'firefox']) {
  test(`each page shows its own description, a page without one none, in ${browser}`, async () => {
    const described = (n) =>
      'open width=600 height=400\n' +
      Array.from({ length: n }, (_, i) => {
        const k = i + 1;
        return `page name=P${k}${k === 3 ? '' : ` description="About page ${k}"`}\nrect 20 20 100 100 fill=solid\nend-page\n`;
      }).join('') +
      'close\n';
    const shownDescription = (doc) =>
      doc.evaluate(() => {
        const group = document.querySelector('g[id^="singleTip"]');
        if (group === null || group.getAttribute('visibility') !== 'visible') return null;
        return group.querySelector('tspan').textContent;
      });
    // Pages that run on: page k from (k - 1) * 400 down.
    let file = play(described(4), { registry: [TOOLTIPS], name: 'descriptions' });
    let doc = await openDocument(file, { width: 600, height: 1600, browser });
    try {
      for (const [k, expected] of [[1, 'About page 1'], [2, 'About page 2'], [3, null], [4, 'About page 4']]) {
        await doc.move(400, (k - 1) * 400 + 300);
        assert.equal(await shownDescription(doc), expected, `page ${k} of pages that run on`);
      }
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
    // Pages with buttons, one at a time below the bar: Next from page to page.
    file = play(described(4), { registry: [`${TOOLTIPS}Control Buttons = "ALWAYS"\n`], name: 'descriptions-paged' });
    doc = await openDocument(file, { width: 620, height: 440, browser });
    try {
      for (const [k, expected] of [[1, 'About page 1'], [2, 'About page 2'], [3, null], [4, 'About page 4']]) {
        await doc.move(400, 320);
        assert.equal(await shownDescription(doc), expected, `page ${k} with buttons`);
        if (k === 4) break;
        const next = await doc.evaluate((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return [r.x + r.width / 2, r.y + r.height / 2];
        }, `button5${k}`);
        await doc.click(...next);
        // The move that follows must meet the page the click shows: a
        // browser under load may dispatch the click's handler late, and
        // Firefox hit-tests a move against the frames it last laid out, so
        // the next page must be shown and drawn before the pointer moves.
        let shown = false;
        for (let tries = 0; tries < 100 && !shown; ++tries) {
          shown = await doc.evaluate(
            (id) => document.getElementById(id).getAttribute('visibility') === 'visible', `Page${k + 1}`);
          if (!shown) await new Promise((resolve) => setTimeout(resolve, 50));
        }
        assert.ok(shown, `Next on page ${k} shows page ${k + 1}`);
        await doc.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      }
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  });
}

// Whatever the last page holds: with a last page that gives no
// description, every earlier page's description shows wherever the
// pointer is on its page (over the drawing and beside it).
for (const browser of ['chromium', 'firefox']) {
  test(`the descriptions show when the last page has none, in ${browser}`, async () => {
    const script =
      'open width=600 height=400\n' +
      [1, 2, 3]
        .map((k) => `page name=P${k}${k === 3 ? '' : ` description="About page ${k}"`}\nrect 20 20 100 100 fill=solid\nend-page\n`)
        .join('') +
      'close\n';
    const file = play(script, { registry: [TOOLTIPS], name: 'descriptions-last-none' });
    const doc = await openDocument(file, { width: 600, height: 1200, browser });
    try {
      const shown = () =>
        doc.evaluate(() => {
          const group = document.querySelector('g[id^="singleTip"]');
          if (group === null || group.getAttribute('visibility') !== 'visible') return null;
          return group.querySelector('tspan').textContent;
        });
      for (const [k, expected] of [[1, 'About page 1'], [2, 'About page 2'], [3, null]]) {
        for (const [x, y] of [[70, 70], [300, 200], [550, 360]]) {
          await doc.move(x, (k - 1) * 400 + y);
          assert.equal(await shown(), expected, `page ${k} at ${x},${y}`);
        }
      }
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  });
}

for (const browser of ['chromium', 'firefox']) {
  test(`in a zoomed and panned view, scrolled or not, the tooltip is next to the pointer, in ${browser}`, async () => {
    const file = play(ONE_PAGE, { registry: [TOOLTIPS], name: 'zoomed' });
    // The page (one pixel a unit, larger than the window) zoomed and panned
    // as a viewer's zoom does it, then the window scrolled.
    const doc = await openDocument(file, { width: 500, height: 400, browser });
    try {
      await doc.evaluate(() => {
        const root = document.documentElement;
        root.currentScale = 1.25;
        root.currentTranslate.x = -100;
        root.currentTranslate.y = -20;
      });
      let spots = await hotSpots(doc);
      await expectTooltip(doc, spots[1].centre, 'ToolTip', ONE_PAGE_LINES[1], `${browser}, zoomed`);
      // Over the description near the window's right and lower edges: the
      // box within the part of the window that shows (1.25 pixels a unit;
      // the outline's half in Firefox).
      const seen = await doc.evaluate(() => ({ width: window.visualViewport.width, height: window.visualViewport.height }));
      for (const point of [[seen.width - 15, 250], [300, seen.height - 15]]) {
        const what = `${browser}, zoomed, the description at ${point}`;
        const { box } = await expectTooltip(doc, point, 'ToolTip', ONE_PAGE_LINES[0], what, 1.25 * NEAR);
        assert.ok(
          box.x >= -1 && box.y >= -1 && box.x + box.width <= seen.width + 1 && box.y + box.height <= seen.height + 1,
          `${what}: the box ${JSON.stringify(box)} is inside the part of the window that shows, ${JSON.stringify(seen)}`,
        );
      }
      await doc.evaluate(() => window.scrollTo(60, 300));
      spots = await hotSpots(doc);
      await expectTooltip(doc, spots[3].centre, 'ToolTip', ONE_PAGE_LINES[3], `${browser}, zoomed and scrolled`);
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  });

  test(`a viewer without the screen transform places the tooltip from the window size, in ${browser}`, async () => {
    const file = play(ONE_PAGE, { registry: [TOOLTIPS], name: 'old-viewer' });
    const doc = await openDocument(file, { width: 816, height: 1056, browser });
    try {
      await doc.evaluate(() => {
        Object.defineProperty(document.documentElement, 'getScreenCTM', { value: undefined });
      });
      const spots = await hotSpots(doc);
      await expectTooltip(doc, spots[2].centre, 'ToolTip', ONE_PAGE_LINES[2], `${browser}, without the screen transform`);
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  });
}

test('documents of every tooltip kind load, bind every tooltip element and show their tooltips', async () => {
  const overlaid = `${TOOLTIPS}Page Layout = "OVERLAYED"\n`;
  // n pages, the hot spot `spot` on page `at`.
  const pages = (n, at, spot) =>
    `open\n${Array.from({ length: n }, (_, i) => `page name=P${i + 1}\nrect 10 10 50 50 fill=solid\n${
      i + 1 === at ? spot : ''
    }end-page\n`).join('')}close\n`;
  const cases = [
    // pages on top of each other: the groups' number is the page count (the
    // last page ended, then the document: no page trails it)
    { name: 'overlaid', registry: overlaid, script: pages(3, 3, 'link page=P3 points="100,100 300,200" title="a\\rb"\n'), groups: ['ToolTip3'], lines: ['a', 'b'] },
    // page buttons: the number after the index page's
    {
      name: 'buttons',
      registry: `${overlaid}Control Buttons = "ALWAYS"\n`,
      // only the first page shows until the paging script shows others
      script: pages(2, 1, 'link page=P1 points="100,100 300,200" title="c"\n'),
      groups: ['ToolTip3', 'singleTip3'],
      lines: ['c'],
    },
    // no area: only the description's single tooltip
    {
      name: 'description-only',
      registry: TOOLTIPS,
      script: 'open\npage name=D description="Just a description"\nrect 10 10 50 50 fill=solid\nclose\n',
      groups: ['singleTip1'],
      single: ['Just a description'],
    },
  ];
  for (const c of cases) {
    const file = play(c.script, { registry: [c.registry], name: c.name });
    checkSyntax(scriptOf(file), c.name);
    const doc = await openDocument(file, { width: 816, height: 1076 });
    try {
      // Every variable Init binds found its element.
      const unbound = await doc.evaluate(() => {
        const names = ['toolTip', 'tipBox', 'tipText', 'singleTip', 'singleBox', 'singleText', 'tipfeMerge'];
        for (const c of ['FuncA', 'FuncB', 'FuncG', 'FuncR', 'Flood', 'Blend', 'Offset', 'Tile']) names.push(`tipfe${c}`);
        return names.filter((n) => {
          try {
            // eslint-disable-next-line no-eval
            return (0, eval)(n) === null;
          } catch (e) {
            return false; // not declared: the document has no such element
          }
        });
      });
      assert.deepEqual(unbound, [], `${c.name}: every declared tooltip variable is bound`);
      const groups = await doc.evaluate(() =>
        Array.from(document.querySelectorAll('g[id^="ToolTip"], g[id^="singleTip"]')).map((g) => g.id),
      );
      assert.deepEqual(groups, c.groups, `${c.name}: the tooltip groups`);
      const spots = await hotSpots(doc);
      const last = spots[spots.length - 1];
      if (c.lines) await expectTooltip(doc, last.centre, 'ToolTip', c.lines, c.name);
      if (c.single) await expectTooltip(doc, [400, 300], 'singleTip', c.single, c.name);
      await doc.move(5, 1070);
      assert.deepEqual(doc.errors, [], c.name);
    } finally {
      await doc.close();
    }
  }
});

test('with ten thousand pages the tooltip ids stay whole and the script parses', async () => {
  const lines = 'one\\rtwo\\rthree\\rfour\\rfive\\rsix\\rseven\\reight';
  const body = Array.from({ length: 10000 }, (_, i) => `page name=P${i + 1}\nend-page\n`).join('');
  const script = `open\nrect 10 10 50 50 fill=solid\n${body}page name=Last\nlink page=Last points="100,100 300,200" title="${lines}"\nclose\n`;
  const file = play(script, { registry: [`${TOOLTIPS}Page Layout = "OVERLAYED"\n`], name: 'ten-thousand' });
  const text = scriptOf(file);
  assert.match(text, /getElementById\('tipfeFuncG10001'\);/);
  checkSyntax(text, 'ten-thousand');
  const doc = await openDocument(file, { width: 816, height: 1056 });
  try {
    const spots = await hotSpots(doc);
    await expectTooltip(doc, spots[spots.length - 1].centre, 'ToolTip', lines.split('\\r'), 'ten thousand pages');
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

test('four thousand pages that run on load and show their tooltips', async () => {
  // Each page's lower edge is a test of the placement; past a few thousand
  // a browser cannot parse the script.
  const body = Array.from({ length: 4000 }, (_, i) => `page name=P${i + 1}\nend-page\n`).join('');
  const script = `open\nrect 10 10 50 50 fill=solid\nlink page=P1 points="100,100 300,200" title="first"\n${body}close\n`;
  const file = play(script, { registry: [TOOLTIPS], name: 'four-thousand' });
  checkSyntax(scriptOf(file), 'four-thousand');
  const doc = await openDocument(file, { width: 816, height: 1056 });
  try {
    const [first] = await hotSpots(doc);
    await expectTooltip(doc, first.centre, 'ToolTip', ['first'], 'four thousand pages');
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

test('the script parses and is the same in plain and compressed documents', () => {
  for (const [name, script, options] of [
    ['one-page', ONE_PAGE, {}],
    ['three-pages', THREE_PAGES, THREE_PAGE_OPTIONS],
  ]) {
    const plain = scriptOf(play(script, { registry: [TOOLTIPS], options, name: `${name}-plain` }));
    const compressed = scriptOf(play(script, { registry: [COMPRESSED], options, name: `${name}-compressed` }));
    assert.equal(compressed, plain, `${name}: the same script`);
    assert.equal(plain.includes(']]>'), false);
    checkSyntax(plain, name);
  }
});
