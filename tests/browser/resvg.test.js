// Documents as resvg (the npm package @resvg/resvg-js) draws them: it runs
// no script, so it shows the first page, and it must draw that page and
// never abort. (It once aborted the whole process on any shape of opacity
// below 1 lying far outside the canvas: the invisible hot spots of the
// fourth and later pages that run on.)
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { play, renderWithResvg, sourceDir, TOOLTIPS, BUTTONS } = require('./harness');

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 3);

// Twelve pages of 400 x 300, page k a rectangle in its own colour with a
// hot spot and a description.
const RED = [0xd0, 0x20, 0x20];
function twelvePages() {
  let s = 'open width=400 height=300\ndefine-color first D02020\ndefine-color other 2040D0\n';
  for (let k = 1; k <= 12; k++) {
    s += `page name=P${k} description="Page ${k}"\ncolor ${k === 1 ? 'first' : 'other'}\n`;
    s += `rect 100 50 200 200 fill=solid\ntooltip page=P${k} points="100,50 300,250" title="Spot ${k}\\rsecond line"\nend-page\n`;
  }
  return `${s}close\n`;
}

const DOCUMENTS = [
  { name: 'twelve pages that run on, with tooltips', script: twelvePages(), registry: [TOOLTIPS], at: [200, 150], colour: RED },
  { name: 'twelve pages with buttons and a LIST index', script: twelvePages(), registry: [BUTTONS('LIST')], at: [200, 170], colour: RED },
  { name: 'twelve pages with buttons and a THUMBNAIL index', script: twelvePages(), registry: [BUTTONS('THUMBNAIL')], at: [200, 170], colour: RED },
  { name: 'the paged report, its pages running on, with tooltips', file: 'paged-report.play', registry: [TOOLTIPS] },
  { name: 'the linked bar chart', file: 'linked-bars.play', registry: [TOOLTIPS] },
];

for (const d of DOCUMENTS) {
  test(`resvg draws ${d.name}`, () => {
    const script = d.file ? { file: path.join(sourceDir(), 'examples', d.file) } : d.script;
    const file = play(script, { registry: d.registry, name: 'resvg' });
    const picture = renderWithResvg(file);
    assert.equal(picture.status, 0, `resvg ended with ${picture.signal || picture.status}: ${picture.error}`);
    assert.ok(picture.width > 0 && picture.height > 0);
    let painted = 0;
    for (let y = 0; y < picture.height; y += 2)
      for (let x = 0; x < picture.width; x += 2) if (picture.at(x, y)[3] > 0) painted++;
    assert.ok(painted > 500, `the page is drawn: ${painted} of the pixels looked at are painted`);
    if (d.at) {
      const seen = picture.at(...d.at);
      assert.ok(near(seen, [...d.colour, 255]), `the first page's rectangle at ${d.at}: ${seen}`);
    }
  });
}
