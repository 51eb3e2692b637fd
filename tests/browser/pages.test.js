// Pages as a person sees them in a browser window: one page unit is one CSS
// pixel (a long document scrolls, it never shrinks into the window); every
// button of a bar is reached by a click on it, at any page width; the last
// page's Next and Last do nothing and look it; every line of a page
// description shows; nothing raises a script error.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openDocument, play, TOOLTIPS, BUTTONS } = require('./harness');

const WINDOW = { width: 1280, height: 800 };

// n pages of width x height, each a rectangle, each ended by the host.
function pages(n, width, height) {
  let s = `open width=${width} height=${height}\n`;
  for (let k = 1; k <= n; k++) {
    s += `page name=P${k}\nrect 20 20 ${width - 40} ${height - 40} fill=solid\nend-page\n`;
  }
  return `${s}close\n`;
}

// The root's scale on screen and the size the browser gives it.
async function rootScale(doc) {
  return doc.evaluate(() => {
    const root = document.documentElement;
    const m = root.getScreenCTM();
    const r = root.getBoundingClientRect();
    return { a: m.a, d: m.d, width: r.width, height: r.height, scrollHeight: document.scrollingElement.scrollHeight };
  });
}

test('six pages that run on show at one pixel a unit and the window scrolls to the sixth', async () => {
  const file = play(pages(6, 800, 600), { name: 'run-on-six' });
  const doc = await openDocument(file, WINDOW);
  try {
    const s = await rootScale(doc);
    assert.equal(s.a, 1, 'one unit is one pixel across');
    assert.equal(s.d, 1, 'one unit is one pixel down');
    assert.equal(s.width, 800);
    assert.equal(s.height, 3600);
    assert.ok(s.scrollHeight >= 3600, `the window scrolls over all six pages (${s.scrollHeight})`);
    // Scroll to page 6 (the window's end: 3600 - 800): its rectangle (at
    // 3000 + 20 in the document) is under the pointer at its place.
    await doc.evaluate(() => window.scrollTo(0, 3000));
    const hit = await doc.evaluate(() => {
      const rects = Array.from(document.querySelectorAll('svg > g > rect'));
      const sixth = rects[5].getBoundingClientRect();
      const e = document.elementFromPoint(sixth.x + 50, sixth.y + 50);
      return { scrolled: window.scrollY, top: sixth.y, height: sixth.height, sixth: e === rects[5] };
    });
    assert.equal(hit.scrolled, 2800, 'scrolled to the end of the sixth page');
    assert.equal(hit.top, 3020 - 2800, 'page 6 in the scrolled window');
    assert.equal(hit.height, 560, 'page 6 at its own size');
    assert.ok(hit.sixth, 'page 6 under the pointer');
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

// The six buttons of bar `bar`: each one's face box and what a click at its
// centre reaches (the id of the face of the button group hit, or null).
async function buttonHits(doc, bar) {
  return doc.evaluate((page) => {
    const out = [];
    for (let b = 1; b <= 6; b++) {
      const face = document.getElementById(`button${b}${page}`);
      const r = face.getBoundingClientRect();
      const x = r.x + r.width / 2;
      const y = r.y + r.height / 2;
      const e = document.elementFromPoint(x, y);
      const group = e === null ? null : e.closest('g');
      const hitFace = group === null ? null : group.querySelector('rect[id^="button"]');
      out.push({ b, box: { x: r.x, y: r.y, width: r.width, height: r.height }, hit: hitFace === null ? null : hitFace.id });
    }
    return out;
  }, bar);
}

function overlaps(p, q) {
  return p.x < q.x + q.width && q.x < p.x + p.width && p.y < q.y + q.height && q.y < p.y + p.height;
}

for (const width of [300, 500, 800]) {
  test(`a page ${width} wide: every button is hit at its own centre and no two overlap`, async () => {
    const file = play(pages(3, width, 400), { registry: [BUTTONS()], name: `bar-${width}` });
    const doc = await openDocument(file, WINDOW);
    try {
      const s = await rootScale(doc);
      assert.equal(s.a, 1, 'one unit is one pixel');
      for (const bar of [1, 2]) {
        if (bar === 2) {
          // On to page 2 with its own Next button.
          const next = (await buttonHits(doc, 1))[4];
          await doc.click(next.box.x + next.box.width / 2, next.box.y + next.box.height / 2);
        }
        const hits = await buttonHits(doc, bar);
        for (const h of hits) {
          assert.equal(h.hit, `button${h.b}${bar}`, `bar ${bar}: button ${h.b} hit at its centre (${JSON.stringify(h.box)})`);
          assert.ok(h.box.x >= 0 && h.box.x + h.box.width <= s.width + 1, `bar ${bar}: button ${h.b} inside the root`);
          for (const other of hits) {
            if (other.b > h.b) assert.ok(!overlaps(h.box, other.box), `bar ${bar}: buttons ${h.b} and ${other.b} apart`);
          }
        }
      }
      // Index on page 2 goes to the index page, not to another page.
      const index = (await buttonHits(doc, 2))[1];
      await doc.click(index.box.x + index.box.width / 2, index.box.y + index.box.height / 2);
      const shown = await doc.evaluate(() => getComputedStyle(document.getElementById('IndexPage')).visibility);
      assert.equal(shown, 'visible', 'Index shows the index page');
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  });
}

test('the last page ended by the host: its Next and Last are inactive, as the first page\'s First and Prev', async () => {
  const file = play(pages(3, 800, 600), { registry: [BUTTONS()], name: 'last-bar' });
  const doc = await openDocument(file, WINDOW);
  try {
    const state = (bar) =>
      doc.evaluate((page) => {
        const out = {};
        for (let b = 3; b <= 6; b++) {
          const group = document.getElementById(`button${b}${page}`).parentElement;
          out[b] = {
            handler: group.getAttribute('onclick') !== null,
            link: group.parentElement.localName === 'a',
            classes: Array.from(group.querySelectorAll('text, use')).map((e) => e.getAttribute('class')),
            tooltip: group.querySelector('feMerge') !== null,
          };
        }
        return out;
      }, bar);
    const inactive = { handler: false, link: false, tooltip: false };
    const first = await state(1);
    const last = await state(3);
    for (const b of [3, 4]) assert.deepEqual({ ...first[b], classes: undefined }, { ...inactive, classes: undefined }, `page 1 button ${b}`);
    for (const b of [5, 6]) {
      assert.deepEqual({ ...last[b], classes: undefined }, { ...inactive, classes: undefined }, `page 3 button ${b}`);
      assert.ok(last[b].classes.every((c) => c === 'DisabledClass'), `page 3 button ${b} drawn inactive`);
      assert.ok(first[b].classes.every((c) => c === 'ActiveClass'), `page 1 button ${b} drawn active`);
    }
    // Page 2 (a page the host ended with another after it) leads on.
    const middle = await state(2);
    for (const b of [3, 4, 5, 6]) assert.equal(middle[b].handler, true, `page 2 button ${b} active`);
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

test('a page description of three lines shows all three on hover', async () => {
  const script = 'open width=600 height=400\npage name=D description="First line\\rSecond line\\rThird line"\n' +
    'rect 10 10 100 100 fill=solid\nclose\n';
  const file = play(script, { registry: [TOOLTIPS], name: 'description-lines' });
  const doc = await openDocument(file, WINDOW);
  try {
    await doc.move(300, 200);
    const shown = await doc.evaluate(() =>
      Array.from(document.querySelectorAll('g[id^="ToolTip"], g[id^="singleTip"]'))
        .filter((g) => g.getAttribute('visibility') === 'visible')
        .map((g) =>
          Array.from(g.querySelectorAll('tspan'))
            .filter((t) => t.getAttribute('display') !== 'none')
            .map((t) => t.textContent),
        ),
    );
    assert.deepEqual(shown, [['First line', 'Second line', 'Third line']]);
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

test('a long index page keeps its own size and the window scrolls over it', async () => {
  const file = play(pages(60, 400, 300), { registry: [BUTTONS()], name: 'long-index' });
  const doc = await openDocument(file, WINDOW);
  try {
    const index = await doc.evaluate(() => {
      const r = document.getElementById('button21').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await doc.click(index.x, index.y);
    const s = await rootScale(doc);
    assert.equal(s.a, 1, 'the index at one pixel a unit');
    const link = await doc.evaluate(() => {
      const texts = Array.from(document.querySelectorAll('#IndexPage text')).filter((t) => t.textContent === 'Page 60');
      const r = texts[0].getBoundingClientRect();
      return { width: r.width, height: r.height };
    });
    assert.ok(link.height >= 10 && link.width >= 40, `the last link at its own size: ${JSON.stringify(link)}`);
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});
