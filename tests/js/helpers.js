// What the JavaScript tests share: where the builds are (from the environment CTest sets, else
// the checkout's build folders), the wasm builds, the model's expected pixels, the command.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

import { createRecolourer } from '../../js/recolourer.js';
import { modelGreenTable } from './exact_model.js';

export const root = fileURLToPath(new URL('../..', import.meta.url));
export const wasmDir = process.env.TARNVIK_WASM_DIR ?? path.join(root, 'build/wasm');
export const webDir = process.env.TARNVIK_WEB_DIR ?? path.join(wasmDir, 'web');
export const command = process.env.TARNVIK_COMMAND ?? path.join(root, 'build/native/tarnvik');
export const artifacts = process.env.TARNVIK_ARTIFACTS ?? path.join(wasmDir, 'test-artifacts');

// Each build of the module, by the pixel path it runs.
export const builds = { scalar: 'tarnvik-scalar.wasm', table: 'tarnvik.wasm', simd128: 'tarnvik-simd.wasm' };

export function loadBuild(file) {
  return createRecolourer(readFileSync(path.join(wasmDir, file)));
}

let green = null;
// The model's output for the RGB(A) pixels given: blue takes the largest byte, red the smallest,
// green the model's byte for the pair; alpha stays.
export function expectedPixels(pixels, channels) {
  green ??= modelGreenTable();
  const out = new Uint8Array(pixels.length);
  for (let i = 0; i < pixels.length; i += channels) {
    const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
    const hi = Math.max(r, g, b), lo = Math.min(r, g, b);
    out[i] = lo;
    out[i + 1] = green[hi * 256 + lo];
    out[i + 2] = hi;
    if (channels === 4) out[i + 3] = pixels[i + 3];
  }
  return out;
}

// The first pixel where two buffers differ, as text, or null when they are equal.
export function firstDifference(actual, expected, channels) {
  if (actual.length !== expected.length) return `length ${actual.length}, expected ${expected.length}`;
  for (let i = 0; i < actual.length; ++i)
    if (actual[i] !== expected[i]) {
      const p = i - (i % channels);
      return `pixel ${p / channels}: ${[...actual.subarray(p, p + channels)]}, expected ${[...expected.subarray(p, p + channels)]}`;
    }
  return null;
}

// Deterministic noise, so that failures repeat.
export function noise(length, seed) {
  const out = new Uint8Array(length);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < length; ++i) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    out[i] = x >>> 24;
  }
  return out;
}

// The native command on one file, with `options` before it; it must have been built (the native
// preset). Its stderr (its notes).
export function runCommand(input, output, options = []) {
  if (!existsSync(command)) throw new Error(`no native command at ${command}: build the native preset first`);
  const run = spawnSync(command, [...options, input, output], { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${command} ${input}: status ${run.status}: ${run.stderr}`);
  return run.stderr;
}

// A photo-like test image: smooth gradients in every hue with grain, some greys, and (for four
// channels) alpha that varies across it. Deterministic.
export function testImage(width, height, channels) {
  const grain = noise(width * height, width * 131 + height);
  const pixels = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const p = y * width + x, i = p * channels;
      const grey = x < width / 8;
      const wobble = (grain[p] & 15) - 8;
      const clamp = (v) => Math.max(0, Math.min(255, Math.round(v + wobble)));
      const r = clamp((255 * x) / width), g = clamp((255 * y) / height), b = clamp(128 + 127 * Math.sin((x + y) / 23));
      pixels[i] = r;
      pixels[i + 1] = grey ? r : g;
      pixels[i + 2] = grey ? r : b;
      if (channels === 4) pixels[i + 3] = (x * 3 + y * 5) & 255;
    }
  return pixels;
}
