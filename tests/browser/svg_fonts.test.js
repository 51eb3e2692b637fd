// Embedded SVG fonts in a real browser, which draws no SVG fonts: the text
// of a document with embedded fonts is set in the installed face its style
// names after the SVG font, exactly as in the same document without
// embedding, and not in the fallback font of a family that is not
// installed; the document loads without a page error.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openDocument, play, sourceDir, scratchFolder, ADVANCED } = require('./harness');

const EMBEDDING = fs.readFileSync(path.join(sourceDir(), 'examples', 'embedded-fonts.reg'), 'utf8');
const NO_EMBEDDING = `${ADVANCED}Font Embedding = "NEVER"\n`;
const SCRIPT = `
open
page
font sans typeface="DejaVu Sans" size=240
font type1 typeface="Nimbus Sans" size=240
use-font sans
text 20 60 "Hamburgefonstiv 0123"
use-font type1
text 20 120 "Hamburgefonstiv 0123"
close
`;

// The drawn length of each text element, and the page errors.
async function lengths(file) {
  const doc = await openDocument(file);
  try {
    const values = await doc.evaluate(() =>
      Array.from(document.getElementsByTagName('text'), (t) => ({
        family: t.style.fontFamily,
        length: t.getComputedTextLength(),
      })),
    );
    return { values, errors: doc.errors };
  } finally {
    await doc.close();
  }
}

test('text with embedded fonts is set in the installed faces', async () => {
  const embedded = play(SCRIPT, { registry: [EMBEDDING], name: 'embedded' });
  const real = play(SCRIPT, { registry: [EMBEDDING, NO_EMBEDDING], name: 'real' });
  const text = fs.readFileSync(embedded, 'utf8');
  assert.match(text, /<font id="Font\d+"/);
  assert.match(text, /font-family: 'Nimbus Sans Font\d+', 'Nimbus Sans'/);
  const unknown = path.join(scratchFolder(), 'unknown.svg');
  fs.writeFileSync(unknown, text.replaceAll('Nimbus Sans', 'No Such Face'));

  const a = await lengths(embedded);
  const b = await lengths(real);
  const c = await lengths(unknown);
  assert.deepEqual(a.errors, []);
  assert.equal(a.values.length, 2);
  assert.match(a.values[1].family, /Nimbus Sans Font\d+.*Nimbus Sans/);
  for (let i = 0; i < 2; ++i) {
    assert.ok(b.values[i].length > 100, `text ${i} is drawn`);
    assert.ok(Math.abs(a.values[i].length - b.values[i].length) < 0.5, `text ${i}: ${a.values[i].length} against ${b.values[i].length}`);
  }
  // Without an installed face of its family the label takes the fallback
  // font, which sets it visibly wider.
  const ratio = c.values[1].length / b.values[1].length;
  assert.ok(Math.abs(ratio - 1) > 0.05, `the fallback font sets the label ${ratio} times as long`);
});

// Text in a symbol family on Standard Symbols PS, a Type 1 face without the
// symbol character map, with its glyphs embedded: Chromium draws it from
// the installed face (ink inside the text's box), where the characters
// U+F000 plus each byte drew nothing.
test('symbol text is drawn from its face', async () => {
  const fonts = fs.readFileSync(path.join(sourceDir(), 'tests', 'e2e', 'text-fonts.reg'), 'utf8');
  const file = play(
    'open width=300 height=160\npage\nfont sym typeface="Standard Symbols PS" size=360\nuse-font sym\n' +
      'text 40 100 "abgd"\nclose\n',
    { registry: [EMBEDDING, fonts], name: 'symbol' },
  );
  const text = fs.readFileSync(file, 'utf8');
  assert.match(text, />&#x03b1;&#x03b2;&#x03b3;&#x03b4;<\/text>/);
  assert.match(text, /<glyph unicode="&#945;" horiz-adv-x="\d+" d="M[^"]+"/, 'the glyph of alpha has path data');
  const boxes = path.join(scratchFolder(), 'symbol-boxes.svg');
  fs.writeFileSync(boxes, text.replace('&#x03b1;&#x03b2;&#x03b3;&#x03b4;', '&#xf061;&#xf062;&#xf067;&#xf064;'));
  const inks = [];
  for (const f of [file, boxes]) {
    const doc = await openDocument(f);
    try {
      inks.push(
        await doc.evaluate(async () => {
          const t = document.getElementsByTagName('text')[0];
          const b = t.getBBox();
          const source = new XMLSerializer().serializeToString(document.documentElement);
          const img = new Image();
          await new Promise((ok, fail) => {
            img.onload = ok;
            img.onerror = fail;
            img.src = 'data:image/svg+xml;base64,' + btoa(unescape(encodeURIComponent(source)));
          });
          const canvas = new OffscreenCanvas(300, 160);
          const g = canvas.getContext('2d');
          g.drawImage(img, 0, 0, 300, 160);
          const x = Math.max(0, Math.floor(b.x) - 2);
          const y = Math.max(0, Math.floor(b.y) - 2);
          const data = g.getImageData(x, y, Math.ceil(b.width) + 4, Math.ceil(b.height) + 4).data;
          let ink = 0;
          for (let i = 3; i < data.length; i += 4) if (data[i] > 128) ink += 1;
          return { ink, errors: 0, width: b.width };
        }),
      );
      assert.deepEqual(doc.errors, []);
    } finally {
      await doc.close();
    }
  }
  console.log(`symbol text ink in Chromium: ${inks[0].ink} pixels; as U+F000 plus each byte: ${inks[1].ink}`);
  assert.ok(inks[0].ink > 200, `the glyphs are drawn: ${inks[0].ink} pixels of ink`);
});
