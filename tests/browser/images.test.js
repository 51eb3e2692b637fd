// Images in a real browser: the images example, its PNG files beside the
// document, shows each image where it is placed and at the size it was
// written at, the clipped part only inside its clip rectangle, and loads
// without a page error.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openDocument, play, sourceDir } = require('./harness');

// The colours of the example's heat map and panel.
const COLD = [0x2c, 0x3e, 0x91];
const MILD = [0x5d, 0xbb, 0x9b];
const HOT = [0xe8, 0x74, 0x3b];
const FIRE = [0xc0, 0x39, 0x2b];
const PANEL = [0xf2, 0xf2, 0xf2];
// The logo's ring (examples/logo.png at its point (12, 24)).
const LOGO = [61, 144, 205];

// Close enough to a colour, as the browser's filtering leaves it.
function near(got, want) {
  return got.every((v, c) => Math.abs(v - want[c]) <= 24);
}

test('the images example shows its images where they are placed', async () => {
  const file = play({ file: path.join(sourceDir(), 'examples', 'images.play') }, { name: 'images' });
  const folder = path.dirname(file);
  const base = path.basename(file, '.svg');
  for (let n = 1; n <= 4; ++n) assert.ok(fs.existsSync(path.join(folder, `${base}_${n}.png`)), `image file ${n}`);

  const doc = await openDocument(file, { width: 1000, height: 800 });
  try {
    assert.deepEqual(doc.errors, []);
    // The sampling runs in the page: the points in document coordinates,
    // the colours read where the viewport shows them.
    const points = [
      { x: 80, y: 80, rgb: COLD }, // the large heat map's cell (0, 0)
      { x: 200, y: 200, rgb: FIRE }, // cell (3, 3)
      { x: 280, y: 80, rgb: MILD }, // cell (5, 0)
      { x: 280, y: 200, rgb: HOT }, // cell (5, 3)
      { x: 80, y: 370, rgb: HOT }, // the clipped part: the image's cell (3, 2)
      { x: 50, y: 350, rgb: PANEL }, // left of the clip, where the image would reach
      { x: 240, y: 440, rgb: PANEL }, // right of it
      { x: 425, y: 65, rgb: COLD }, // the small heat map's cell (0, 0)
      { x: 455, y: 95, rgb: FIRE }, // its cell (3, 3)
    ];
    const png = await doc.page.screenshot({ type: 'png' });
    const result = await doc.evaluate(
      async ([data, list]) => {
        const picture = new Image();
        picture.src = `data:image/png;base64,${data}`;
        await picture.decode();
        const canvas = document.createElementNS('http://www.w3.org/1999/xhtml', 'canvas');
        canvas.width = picture.naturalWidth;
        canvas.height = picture.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(picture, 0, 0);
        const uses = document.getElementsByTagNameNS('http://www.w3.org/2000/svg', 'use');
        const box = uses[0].getBoundingClientRect();
        const scale = box.width / 320;
        const at = (x, y) =>
          Array.from(
            context.getImageData(Math.round(box.x + (x - 60) * scale), Math.round(box.y + (y - 60) * scale), 1, 1)
              .data.slice(0, 3),
          );
        // The logo at its own size and at twice that: its point (12, 24).
        const logo = [uses[3].getBoundingClientRect(), uses[4].getBoundingClientRect()];
        return {
          scale,
          colours: list.map((p) => at(p.x, p.y)),
          logoSizes: logo.map((r) => [Math.round(r.width / scale), Math.round(r.height / scale)]),
          logoPoints: [at(420 + 12, 160 + 24), at(500 + 24, 160 + 48)],
        };
      },
      [png.toString('base64'), points],
    );
    assert.ok(result.scale > 0.5, `the page is shown at ${result.scale}`);
    points.forEach((p, i) => {
      assert.ok(near(result.colours[i], p.rgb), `(${p.x}, ${p.y}): ${result.colours[i]} for ${p.rgb}`);
    });
    assert.deepEqual(result.logoSizes, [
      [48, 48],
      [96, 96],
    ]);
    for (const got of result.logoPoints) assert.ok(near(got, LOGO), `the logo's blue: ${got}`);
  } finally {
    await doc.close();
  }
});
