// Text as wide as its extent in a real browser: a label placed by what the
// text-extent query answers (right-aligned, centred, boxed) ends where its
// script expects. The query sums the glyphs' advances; a browser that kerns
// the text by default draws pairs such as "AV" and "To" closer together, so
// every text of a document is written unkerned. Its blanks are kept as
// written: a run of blanks is as wide as its extent says, in Chromium
// (which does not apply the root's xml:space to texts) and Firefox alike.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { openDocument, closeBrowsers, decodePng, replay, scratchFolder } = require('./harness');

test.after(closeBrowsers);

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

// The ink of each text's row band in a picture on white ([y - 55, y + 18]
// around each baseline y): its width (leftmost to rightmost inked column)
// and height (top to bottom inked row).
function inkBoxes(picture, baselines) {
  return baselines.map((y) => {
    let left = Infinity;
    let right = -Infinity;
    let top = Infinity;
    let bottom = -Infinity;
    for (let row = Math.max(0, y - 55); row < Math.min(picture.height, y + 18); row++)
      for (let x = 0; x < picture.width; x++)
        if (picture.at(x, row).some((v) => v < 128)) {
          left = Math.min(left, x);
          right = Math.max(right, x);
          top = Math.min(top, row);
          bottom = Math.max(bottom, row);
        }
    return { width: right - left + 1, height: bottom - top + 1 };
  });
}

// Inkscape keeps to the font feature where it ignores `font-kerning`: it
// draws each text of kerning pairs as wide as Chromium does (it once drew
// them 4 to 8 per cent narrower). A line feed in a text breaks no line in
// either.
test('Inkscape draws texts with kerning pairs as wide as Chromium does', async () => {
  let script = 'open width=900 height=480\npage\n';
  const baselines = TEXTS.map((_, i) => 60 + 80 * i);
  TEXTS.forEach(({ font, text }, i) => {
    script += `font f${i} ${font}\nuse-font f${i}\ntext 20 ${baselines[i]} "${text}"\n`;
  });
  const feed = 400;
  script += `use-font f0\ntext 20 ${feed} "AV\\nTo"\nclose\n`;
  const { file } = replay(script, { name: 'kerning' });
  const doc = await openDocument(file, { width: 900, height: 480 });
  let chromium;
  try {
    chromium = inkBoxes(decodePng(await doc.png({ x: 0, y: 0, width: 900, height: 480 })), [...baselines, feed]);
    assert.deepEqual(doc.errors, []);
  } finally {
    await doc.close();
  }
  const home = fs.mkdtempSync(path.join(scratchFolder(), 'inkscape-'));
  const png = path.join(home, 'kerning.png');
  execFileSync(
    'inkscape',
    ['--export-type=png', '--export-background=white', '--export-background-opacity=1', `--export-filename=${png}`, file],
    { env: { ...process.env, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const inkscape = inkBoxes(decodePng(fs.readFileSync(png)), [...baselines, feed]);
  TEXTS.forEach(({ text }, i) =>
    console.log(`"${text}": ${chromium[i].width} pixels of ink in Chromium, ${inkscape[i].width} in Inkscape`),
  );
  TEXTS.forEach(({ text }, i) => {
    const off = Math.abs(inkscape[i].width - chromium[i].width) / chromium[i].width;
    assert.ok(off <= 0.015, `"${text}" is ${inkscape[i].width} pixels wide in Inkscape against ${chromium[i].width} in Chromium`);
  });
  const [inChromium, inInkscape] = [chromium[TEXTS.length], inkscape[TEXTS.length]];
  assert.ok(Math.abs(inInkscape.height - inChromium.height) <= 2, `a text with a line feed is one line: ${inInkscape.height} pixels high in Inkscape, ${inChromium.height} in Chromium`);
});

// Texts with runs of blanks at their ends and inside.
const BLANKS = ['   leading and trailing blanks   ', 'Many    inner     blanks', ' one  two   three    four '];

for (const browser of ['chromium', 'firefox']) {
  test(`runs of blanks are drawn as wide as their extent in ${browser}`, async () => {
    let script = 'open width=900 height=300\npage\nfont f typeface="DejaVu Sans" size=240\nuse-font f\n';
    BLANKS.forEach((text, i) => {
      script += `text-extent "${text}" font=f\ntext 20 ${60 + 80 * i} "${text}"\n`;
    });
    script += 'text 20 280 "two\\nlines"\ntext 400 280 "two lines"\nclose\n';
    const { file, output } = replay(script, { name: 'blanks' });
    const extents = Array.from(output.matchAll(/^text-extent: .* width (\d+)$/gm), (m) => Number(m[1]));
    assert.equal(extents.length, BLANKS.length, output);
    const doc = await openDocument(file, { width: 900, height: 300, browser });
    try {
      const drawn = await doc.evaluate(() =>
        Array.from(document.getElementsByTagName('text'), (t) => ({
          length: t.getComputedTextLength(),
          box: t.getBBox().width,
          height: t.getBBox().height,
        })),
      );
      assert.deepEqual(doc.errors, []);
      BLANKS.forEach((text, i) => console.log(`"${text}": extent ${extents[i]}, drawn ${drawn[i].length.toFixed(2)} in ${browser}`));
      BLANKS.forEach((text, i) => {
        for (const width of [drawn[i].length, drawn[i].box]) {
          const off = Math.abs(width - extents[i]) / extents[i];
          assert.ok(off <= 0.01, `"${text}" is drawn ${width} wide against its extent ${extents[i]}`);
        }
      });
      // A line feed in a text is a blank, no line break: the text is one
      // line high, as one with a blank in its place.
      const [feed, blank] = drawn.slice(BLANKS.length).map((d) => d.height);
      assert.equal(feed, blank, 'a text with a line feed is one line high');
    } finally {
      await doc.close();
    }
  });
}

// A text of characters its font's face lacks: the extent counts each as the
// face's missing glyph, but a browser draws them in a face of its own, so
// svgplay warns at the line of each call, naming the registry's face that
// has them. In a face that has every character (a Latin text in either
// face, a Japanese one in the Japanese face), the text is as wide as its
// extent, within the rounding of its glyphs' advances (the Latin text in
// the Japanese face: 431 against 433.2).
const FACES = [
  { name: 'ZOL Sans', font: 'typeface="ZOL Sans" size=240' },
  { name: 'WenQuanYi Micro Hei', font: 'typeface="<ttf> WenQuanYi Micro Hei" size=240' },
];
const WRITTEN = [
  { script: 'Latin', text: 'Quarterly sales, north & south' },
  { script: 'Japanese', text: '四半期の売上高、北と南' },
];

for (const browser of ['chromium', 'firefox']) {
  test(`texts in a face that has their characters are as wide as their extent in ${browser}`, async () => {
    const cases = FACES.flatMap((face) => WRITTEN.map((written) => ({ face, written })));
    let script = 'open width=900 height=400\npage\n';
    const lines = [];
    cases.forEach(({ face, written }, i) => {
      script += `font f${i} ${face.font}\nuse-font f${i}\n`;
      const at = script.split('\n').length;
      script += `text-extent "${written.text}" font=f${i}\ntext 20 ${60 + 80 * i} "${written.text}"\n`;
      lines.push(at);
    });
    script += 'close\n';
    const { file, output, said } = replay(script, { name: 'lacking' });
    const extents = Array.from(output.matchAll(/^text-extent: .* width (\d+)$/gm), (m) => Number(m[1]));
    assert.equal(extents.length, cases.length, output);

    // The one case of a face without the characters is warned of, at both
    // calls' lines, naming the face that has them.
    const warnings = said.split('\n').filter((line) => line.startsWith('svgplay: warning: '));
    const lacking = cases.findIndex(({ face, written }) => face.name === 'ZOL Sans' && written.script === 'Japanese');
    assert.deepEqual(
      warnings.map((line) => line.match(/^svgplay: warning: [^:]*:(\d+):1: ([a-z-]+): the face DejaVu Sans has no glyph/)?.slice(1)),
      [
        [String(lines[lacking]), 'text-extent'],
        [String(lines[lacking] + 1), 'text'],
      ],
      said,
    );
    for (const line of warnings) assert.match(line, /the registry's typeface '<ttf> WenQuanYi Micro Hei' has them/);

    const doc = await openDocument(file, { width: 900, height: 400, browser });
    try {
      const drawn = await doc.evaluate(() => Array.from(document.getElementsByTagName('text'), (t) => t.getComputedTextLength()));
      assert.deepEqual(doc.errors, []);
      cases.forEach(({ face, written }, i) =>
        console.log(`${written.script} in ${face.name}: extent ${extents[i]}, drawn ${drawn[i].toFixed(2)} in ${browser}`),
      );
      cases.forEach(({ face, written }, i) => {
        const off = Math.abs(drawn[i] - extents[i]) / extents[i];
        if (i === lacking)
          assert.ok(off > 0.05, `the text warned of is drawn ${drawn[i]} wide against its extent ${extents[i]}`);
        else
          assert.ok(off <= 0.01, `${written.script} in ${face.name} is drawn ${drawn[i]} wide against its extent ${extents[i]}`);
      });
    } finally {
      await doc.close();
    }
  });
}
