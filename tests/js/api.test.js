// The package's calls: what they return and change, every size from one pixel to rows longer
// than a band, and the errors for bad input.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import * as tarnvik from '../../js/tarnvik.js';
import { builds, expectedPixels, firstDifference, loadBuild, noise } from './helpers.js';
import { modelRecolour } from './exact_model.js';

// Known pixels, (blue, green, red) in and out, as the C suites have them in tests/test_cases.h.
const KNOWN = [
  [[0, 0, 0], [0, 0, 0]], [[255, 255, 255], [255, 255, 255]], [[128, 128, 128], [128, 128, 128]],
  [[0, 0, 255], [255, 127, 0]], [[255, 0, 0], [255, 127, 0]], [[0, 255, 0], [255, 127, 0]],
  [[0, 128, 255], [255, 127, 0]], [[128, 0, 0], [128, 64, 0]], [[1, 2, 3], [3, 1, 1]], [[0, 0, 2], [2, 1, 0]],
  [[0, 0, 3], [3, 1, 0]], [[2, 2, 4], [4, 3, 2]], [[10, 20, 30], [30, 19, 10]], [[50, 60, 70], [70, 60, 50]],
  [[100, 150, 200], [200, 149, 100]], [[254, 255, 255], [255, 254, 254]],
];

test('the model and the package give the known pixels', () => {
  for (const [[b, g, r], out] of KNOWN) {
    assert.deepEqual(modelRecolour(Math.max(b, g, r), Math.min(b, g, r)), out, `model on ${[b, g, r]}`);
    const result = tarnvik.recolour(new Uint8Array([r, g, b]), { width: 1, height: 1, channels: 3 });
    assert.deepEqual([...result].reverse(), out, `package on ${[b, g, r]}`);
  }
});

test('in Node the package runs the SIMD128 build', () => {
  assert.equal(tarnvik.pixelPath, 'simd128');
});

// Widths 1 to 70 cover every tail of the 16-pixel step and the packing's 4- and 5-pixel steps;
// 4097 x 3 rows longer than any step; 1000 x 700 and 300 x 1200 several bands of unequal height.
const SIZES = [];
for (let width = 1; width <= 70; ++width) for (let height = 1; height <= 3; ++height) SIZES.push([width, height]);
SIZES.push([4097, 3], [4097, 1], [1, 4097], [1000, 700], [300, 1200]);

for (const [path, file] of Object.entries(builds)) {
  test(`every size from 1 x 1 to 4097 x 3, RGB and RGBA, ${path} path`, async () => {
    const recolourer = await loadBuild(file);
    for (const channels of [3, 4])
      for (const [width, height] of SIZES) {
        const pixels = noise(width * height * channels, width * 7919 + height * 31 + channels);
        const original = pixels.slice();
        const expected = expectedPixels(pixels, channels);
        const size = `${width} x ${height} x ${channels}`;
        const result = recolourer.recolour(pixels, { width, height, channels });
        assert.equal(firstDifference(result, expected, channels), null, size);
        assert.deepEqual(pixels, original, `${size}: the input changed`);
        assert.equal(recolourer.recolourInPlace(pixels, { width, height, channels }), pixels);
        assert.equal(firstDifference(pixels, expected, channels), null, `${size} in place`);
      }
  });
}

test('results are the kind of buffer given, Buffer and Uint8ClampedArray too', () => {
  const options = { width: 2, height: 1, channels: 4 };
  const bytes = [10, 20, 30, 40, 200, 100, 50, 0];
  const expected = expectedPixels(new Uint8Array(bytes), 4);
  for (const pixels of [new Uint8Array(bytes), Buffer.from(bytes), new Uint8ClampedArray(bytes)]) {
    const result = tarnvik.recolour(pixels, options);
    assert.equal(result.constructor, pixels.constructor);
    assert.deepEqual([...result], [...expected]);
    assert.deepEqual([...pixels], bytes, 'the input changed');
  }
  // A Buffer that is a window into a larger one (as Node's pool hands them out): only the window.
  const pool = Buffer.from([1, 2, 3, ...bytes, 4, 5]);
  const window = pool.subarray(3, 3 + bytes.length);
  tarnvik.recolourInPlace(window, options);
  assert.deepEqual([...pool], [1, 2, 3, ...expected, 4, 5]);
});

test('progress rises to 1 band by band', () => {
  const width = 1024, height = 1024;
  const seen = [];
  tarnvik.recolour(noise(width * height * 4, 5), { width, height, channels: 4, onProgress: (f) => seen.push(f) });
  assert.ok(seen.length > 1, `${seen.length} reports`);
  assert.equal(seen.at(-1), 1);
  assert.ok(seen.every((f, i) => f > 0 && (i === 0 || f > seen[i - 1])), `not rising: ${seen}`);
});

test('recolouring again from onProgress is refused, and the next call works', () => {
  const pixels = noise(600 * 600 * 3, 9);
  const options = { width: 600, height: 600, channels: 3 };
  assert.throws(() => tarnvik.recolour(pixels, { ...options, onProgress: () => tarnvik.recolour(pixels, options) }),
    /called again from its own onProgress/);
  assert.equal(firstDifference(tarnvik.recolour(pixels, options), expectedPixels(pixels, 3), 3), null);
});

test('bad input throws a TypeError or RangeError naming the problem', () => {
  const pixels = new Uint8Array(2 * 3 * 4);
  const good = { width: 2, height: 3, channels: 4 };
  const cases = [
    [[new Uint16Array(24), good], TypeError, /pixels must be a Uint8Array/],
    [[[1, 2, 3], { width: 1, height: 1, channels: 3 }], TypeError, /pixels must be a Uint8Array/],
    [[new Float32Array(24).buffer, good], TypeError, /pixels must be a Uint8Array/],
    [[pixels], TypeError, /second argument must be an object/],
    [[pixels, null], TypeError, /second argument must be an object/],
    [[pixels, { ...good, width: 2.5 }], TypeError, /width must be an integer/],
    [[pixels, { ...good, width: '2' }], TypeError, /width must be an integer/],
    [[pixels, { ...good, height: undefined }], TypeError, /height must be an integer/],
    [[pixels, { ...good, width: 0 }], RangeError, /width must be from 1/],
    [[pixels, { ...good, height: -3 }], RangeError, /height must be from 1/],
    [[pixels, { ...good, width: 2 ** 27 }], RangeError, /width must be from 1 to 67108864/],
    [[pixels, { ...good, channels: undefined }], TypeError, /channels must be 3 \(RGB\) or 4 \(RGBA\)/],
    [[pixels, { ...good, channels: 2 }], RangeError, /channels must be 3 \(RGB\) or 4 \(RGBA\), not 2/],
    [[pixels, { ...good, channels: 1 }], RangeError, /channels must be 3 \(RGB\) or 4 \(RGBA\), not 1: grey is not taken; make it RGB first/],
    [[pixels, { ...good, channels: 2 }], RangeError, /not 2: grey with alpha is not taken; make it RGB first \(with sharp, \.toColourspace\('srgb'\)/],
    [[pixels, { ...good, channels: 3 }], RangeError, /pixels has 24 bytes, but 2 x 3 pixels of 3 channels take 18/],
    [[pixels.subarray(1), good], RangeError, /pixels has 23 bytes, but 2 x 3 pixels of 4 channels take 24/],
    [[pixels, { ...good, onProgress: 1 }], TypeError, /onProgress must be a function/],
  ];
  for (const [args, type, message] of cases) {
    for (const call of [tarnvik.recolour, tarnvik.recolourInPlace])
      assert.throws(() => call(...args), (error) => error instanceof type && message.test(error.message),
        `${call.name}(${args.map((a) => JSON.stringify(a)?.slice(0, 40)).join(', ')})`);
  }
  assert.deepEqual(pixels, new Uint8Array(24), 'a refused call changed the pixels');
});

// Views that claim more bytes than they hold: own properties over the typed array's getters.
function claiming(bytes, properties) {
  const view = new Uint8Array(bytes);
  for (const [name, value] of Object.entries(properties)) Object.defineProperty(view, name, { value });
  return view;
}

test('the length checked is the view\'s own extent, whatever its properties say', () => {
  const recolourer = tarnvik;
  // The previous call's pixels, left in the module's memory: none of them may come back.
  recolourer.recolour(noise(2 * 2 * 3, 4), { width: 2, height: 2, channels: 3 });
  const cases = [
    ['an own length', claiming(3, { length: 12 })],
    ['an own byteLength', claiming(3, { byteLength: 12 })],
    ['an own length and byteLength', claiming(3, { length: 12, byteLength: 12 })],
    ['an own buffer and byteOffset', claiming(3, { buffer: new ArrayBuffer(64), byteOffset: 0, length: 12 })],
  ];
  for (const [name, view] of cases)
    for (const call of [tarnvik.recolour, tarnvik.recolourInPlace])
      assert.throws(() => call(view, { width: 2, height: 2, channels: 3 }),
        (error) => error instanceof RangeError && /pixels has 3 bytes, but 2 x 2 pixels of 3 channels take 12/.test(error.message),
        `${call.name}: ${name}`);
  // One that claims less than it holds is recoloured over what it holds.
  const bytes = noise(12, 6);
  const view = claiming(12, { length: 3 });
  view.set(bytes);
  assert.deepEqual([...tarnvik.recolour(view, { width: 2, height: 2, channels: 3 })], [...expectedPixels(bytes, 3)]);
});

test('dispose from onProgress is refused, the call ends right, and dispose afterwards works', async () => {
  const recolourer = await loadBuild(Object.values(builds)[0]);
  const pixels = noise(600 * 600 * 3, 10);
  const options = { width: 600, height: 600, channels: 3 };
  let refusal = null;
  const result = recolourer.recolour(pixels, { ...options, onProgress: () => {
    try {
      recolourer.dispose();
    } catch (error) {
      refusal ??= error;
    }
  } });
  assert.match(refusal?.message ?? 'not refused', /dispose was called from onProgress/);
  assert.equal(firstDifference(result, expectedPixels(pixels, 3), 3), null);
  recolourer.dispose();
  assert.throws(() => recolourer.recolour(pixels, options), /has been disposed/);
});
