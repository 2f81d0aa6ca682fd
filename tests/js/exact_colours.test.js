// Every 24-bit colour through each build of the module (the literal arithmetic, the table path
// and SIMD128), as RGB and as RGBA, against the exact model; alpha unchanged.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { builds, expectedPixels, firstDifference, loadBuild } from './helpers.js';

// 4096 x 4096 pixels hold each colour once.
const SIDE = 4096;

function everyColour(channels) {
  const pixels = new Uint8Array(SIDE * SIDE * channels);
  for (let colour = 0; colour < SIDE * SIDE; ++colour) {
    const i = colour * channels;
    pixels[i] = colour >> 16;
    pixels[i + 1] = (colour >> 8) & 255;
    pixels[i + 2] = colour & 255;
    if (channels === 4) pixels[i + 3] = (colour * 37) & 255;  // every alpha, in no pattern the filter could follow
  }
  return pixels;
}

for (const channels of [3, 4]) {
  const pixels = everyColour(channels);
  const expected = expectedPixels(pixels, channels);
  for (const [path, file] of Object.entries(builds)) {
    test(`every colour, ${channels === 3 ? 'RGB' : 'RGBA'}, ${path} path`, async () => {
      const recolourer = await loadBuild(file);
      assert.equal(recolourer.pixelPath, path);
      const result = recolourer.recolour(pixels, { width: SIDE, height: SIDE, channels });
      assert.equal(firstDifference(result, expected, channels), null);
    });
  }
}
