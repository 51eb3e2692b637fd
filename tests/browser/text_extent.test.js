// Text as wide as its extent in a real browser: a label placed by what the
// text-extent query answers (right-aligned, centred, boxed) ends where its
// script expects. The query sums the glyphs' advances; a browser that kerns
// the text by default draws pairs such as "AV" and "To" closer together, so
// every text of a document is written unkerned.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openDocument, replay } = require('./harness');

// Texts in several faces and sizes, rich in kerning pairs, each measured by
// the query, then drawn. (The query adds each glyph's advance in whole
// pixels, as the font engine gives it; a browser adds fractional advances.
// At these sizes the two sums agree to well within the tolerance; the
// monospace default font at 16 pixels, 9.63 a glyph, sums to 10 a glyph.)
const TEXTS = [
  { font: 'typeface="DejaVu Sans" size=240', text: 'quick brown fox & 42 jumps AVAWAY To' },
  { font: 'typeface="DejaVu Sans" size=240 weight=bold', text: 'WAVY Tea, LAVA & Yoyo: P.A. Ty' },
  { font: 'typeface="DejaVu Serif" size=180 weight=bold', text: 'WAVY Tea, LAVA & Yoyo: P.A. Ty' },
  { font: 'typeface="DejaVu Sans" size=480', text: 'AVATAR Today' },
];

test('every text is drawn as wide as its extent', async () => {
  let script = 'open width=900 height=400\npage\n';
  TEXTS.forEach(({ font, text }, i) => {
    script += `font f${i} ${font}\nuse-font f${i}\ntext-extent "${text}" font=f${i}\ntext 20 ${60 + 80 * i} "${text}"\n`;
  });
  script += 'close\n';
  const { file, output } = replay(script, { name: 'extent' });
  const extents = Array.from(output.matchAll(/^text-extent: .* width (\d+)$/gm), (m) => Number(m[1]));
  assert.equal(extents.length, TEXTS.length, output);

  const doc = await openDocument(file, { width: 900, height: 400 });
  try {
    const drawn = await doc.evaluate(() =>
      Array.from(document.getElementsByTagName('text'), (t) => ({ length: t.getComputedTextLength() })),
    );
    assert.deepEqual(doc.errors, []);
    assert.equal(drawn.length, TEXTS.length);
    TEXTS.forEach(({ text }, i) => {
      console.log(`"${text}": extent ${extents[i]}, drawn ${drawn[i].length.toFixed(2)} in Chromium`);
    });
    TEXTS.forEach(({ text }, i) => {
      const off = Math.abs(drawn[i].length - extents[i]) / extents[i];
      assert.ok(off <= 0.005, `"${text}" is drawn ${drawn[i].length} wide against its extent ${extents[i]}`);
    });
  } finally {
    await doc.close();
  }
});
