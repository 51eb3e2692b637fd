// Hot spots in a real browser: the example's links go where their
// addresses say, and documents with hot spots of every kind load without
// a page error.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { openDocument, play, sourceDir, TOOLTIPS } = require('./harness');

function centre(box) {
  return [box.x + box.width / 2, box.y + box.height / 2];
}

test('clicking each hot spot of the example opens its address', async () => {
  const examples = path.join(sourceDir(), 'examples');
  const file = play(
    { file: path.join(examples, 'linked-bars.play') },
    { registry: [require('node:fs').readFileSync(path.join(examples, 'linked-bars.reg'), 'utf8')], name: 'linked-bars' },
  );
  const doc = await openDocument(file, { width: 816, height: 700 });
  try {
    const links = await doc.links();
    assert.deepEqual(
      links.map((l) => [l.href, l.target, l.shape]),
      [
        ['https://example.org/sales/2024/q1', null, 'rect'],
        ['https://example.org/sales/2024/q2', null, 'rect'],
        ['https://example.org/sales/2024/q3?view=bars&unit=k', null, 'rect'],
        ['https://example.org/sales/2024/q4', '_blank', 'rect'],
      ],
    );
    for (const link of links) {
      const [x, y] = centre(link.box);
      assert.equal(await doc.elementAt(x, y), 'rect', `the hot spot of ${link.href} is under the pointer`);
      assert.equal(await doc.clickLink(x, y), link.href, `a click on the hot spot of ${link.href}`);
      await doc.load();
    }
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});

test('a document with hot spots of every kind loads without a page error', async () => {
  const long = 'x'.repeat(3000);
  const euros = '\u20ac'.repeat(1000);
  const many = Array.from({ length: 150 }, (_, i) => `${i % 300},${(i * 7) % 200}`).join(' ');
  // Page one's areas come from the link-area data set, page two's from the
  // picture's output data area (list=yes), which holds no bound of its own.
  const script = `
open
page name=Hot description="A description with 'quotes' and \\"double\\" ones\\rand <markup> & ]]> in it"
color 0
rect 10 10 300 200 fill=solid
link page=Hot points="20,20 120,80" href="page two.html#top" title="one\\rtwo\\r\\rfour" alt="alt first"
link page=Hot points="200,20 140,80" attributes="href='javascript:void(0)' TARGET=_self ALT=\\"it's\\" FOO='x'"
link page=Hot points="20,100 60,100 40,140" attributes="HREF=\\"a\\x01b\\" TITLE='\\xff\\xfe bad \\x00 bytes'"
tooltip page=Hot points="150,150 180,150 180,190 150,190 140,170" title="a\\r\\nb\\r1\\r2\\r3\\r4\\r5\\r6\\r7\\r8\\r9"
end-page
page name=Two
link page=Two points="200,120 300,200" href="${long}" title="${euros}" list=yes
tooltip page=Two points="${many}" title="many points" list=yes
close
`;
  const file = play(script, { registry: [TOOLTIPS], name: 'every-kind' });
  const doc = await openDocument(file);
  try {
    assert.deepEqual(doc.errors, []);
    const links = await doc.links();
    assert.deepEqual(
      links.map((l) => [l.href, l.target]),
      [
        ['page two.html#top', null],
        ['ab', null],
      ],
      'a script address and one too long for its room make no link',
    );
    const shapes = await doc.evaluate(() =>
      Array.from(document.querySelectorAll('rect, polygon'))
        .filter((s) => s.getAttribute('style') === 'fill: none; stroke: none; pointer-events: visibleFill ')
        .map((s) => {
          const r = s.getBoundingClientRect();
          return {
            shape: s.localName,
            points: s.localName === 'polygon' ? s.points.numberOfItems : 0,
            centre: [r.x + r.width / 2, r.y + r.height / 2],
            lines: Array.from(s.children).map((c) => [c.localName, c.textContent]),
          };
        }),
    );
    // Page two gives no description and has none.
    assert.equal(shapes.length, 7);
    // A description of two lines: in the area carriers, so both show.
    const description = [
      ['feFuncA', "A description with 'quotes' and \"double\" ones"],
      ['feFuncB', 'and <markup> & ]]> in it'],
    ];
    assert.deepEqual(shapes[0].lines, description);
    assert.deepEqual(shapes[1].lines, [
      ['feFuncA', 'alt first'],
      ['feFuncB', 'one'],
      ['feFuncG', 'two'],
      ['feFuncR', 'four'],
    ]);
    assert.deepEqual(shapes[2].lines, [['feFuncA', "it's"]]);
    assert.deepEqual(shapes[3].lines, [['feFuncA', '\ufffd\ufffd bad  bytes']], 'bytes that are no UTF-8 are U+FFFD');
    assert.equal(shapes[4].lines.length, 8, 'eight lines at most');
    assert.deepEqual(shapes[4].lines[1], ['feFuncB', 'b'], 'the LF after a CR is left out');
    assert.deepEqual(shapes[5].lines, [], 'the title lies beyond the 2048 bytes that are read');
    assert.equal(shapes[6].points, 100, 'a polygon keeps 100 points');
    // The hot spots lie over what is drawn, and they are hit there.
    for (const k of [1, 2, 4]) assert.equal(await doc.elementAt(...shapes[k].centre), shapes[k].shape);
  } finally {
    await doc.close();
  }
});

// The hostile links of the hot-spot tests' table of link addresses
// (tests/interactive/hot_spots_test.cpp), each of which would mark the
// document and open a dialog if it ran.
const RUN = "document.documentElement.setAttribute('data-ran','1');alert(1)";
const HOSTILE = [
  `href="javascript:${RUN}"`,
  `href="JavaScript:${RUN}"`,
  `href="java\\tscript:${RUN}"`,
  `href="java\\r\\nscript:${RUN}"`,
  `href="\\x01javascript:${RUN}"`,
  `href="  javascript:${RUN}"`,
  `href="java script:${RUN}"`,
  `attributes="href=javascript:document.documentElement.setAttribute('data-ran',1)"`,
  'href="VBScript:msgbox(1)"',
  'href="data:text/html,<script>alert(1)</script>"',
  'href="DATA:image/svg+xml,<svg onload=alert(1)>"',
  `title="see HREF=javascript:${RUN} here"`,
];

test('hostile links open no dialog and run no script, and an empty title shows nothing', async () => {
  const spots = HOSTILE.map((attributes, i) => {
    const x = 20 + (i % 6) * 120;
    const y = 20 + Math.floor(i / 6) * 100;
    return { x, y, line: `link page=P points="${x},${y} ${x + 100},${y + 80}" ${attributes}` };
  });
  const script = `
open width=760 height=400
page name=P description="The page"
color 0
rect 10 10 740 380 fill=25
${spots.map((s) => s.line).join('\n')}
tooltip page=P points="20,250 120,330" title=""
tooltip page=P points="140,250 240,330" title=" \\r\\t"
tooltip page=P points="260,250 360,330" title="shown"
close
`;
  const file = play(script, { registry: [TOOLTIPS], name: 'hostile-links' });
  const doc = await openDocument(file, { width: 760, height: 400 });
  let dialogs = 0;
  doc.context.on('page', (p) => p.on('dialog', (d) => { dialogs += 1; d.dismiss().catch(() => {}); }));
  doc.page.on('dialog', (d) => { dialogs += 1; d.dismiss().catch(() => {}); });
  try {
    assert.deepEqual(await doc.links(), [], 'no hostile address is a link');
    const start = doc.url();
    for (const s of spots) {
      const centre = [s.x + 50, s.y + 40];
      assert.equal(await doc.elementAt(...centre), 'rect', `the hot spot at ${centre} is under the pointer`);
      assert.equal(await doc.clickLink(...centre, { timeout: 700 }), null, `a click at ${centre} goes nowhere`);
    }
    assert.equal(dialogs, 0, 'dialogs opened');
    assert.equal(doc.url(), start);
    assert.equal(await doc.attribute('svg', 'data-ran'), null, 'no script ran');

    // Hovering: the hot spots with an empty or blank title show no box (nor
    // the page description's); the one with a title shows it.
    const state = () =>
      doc.evaluate(() =>
        Object.fromEntries(
          ['ToolTip', 'singleTip'].map((kind) => {
            const g = document.querySelector(`g[id^="${kind}"]`);
            return [kind, g !== null && g.getAttribute('visibility') === 'visible'];
          }),
        ),
      );
    await doc.move(70, 290);
    assert.deepEqual(await state(), { ToolTip: false, singleTip: false }, 'the empty title shows nothing');
    await doc.move(190, 290);
    assert.deepEqual(await state(), { ToolTip: false, singleTip: false }, 'the blank title shows nothing');
    await doc.move(310, 290);
    assert.deepEqual(await state(), { ToolTip: true, singleTip: false }, 'a title shows');
    await doc.move(70, 290);
    assert.deepEqual(await state(), { ToolTip: false, singleTip: false }, 'back on the empty title, nothing');
    await doc.move(500, 290);
    assert.deepEqual(await state(), { ToolTip: false, singleTip: true }, 'the page description shows off the hot spots');
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
});
