// The npm package's speed in Node, one thread, on 4096 x 4096 RGBA made from the benches' three
// images (a photo crop, noise, every colour; alpha opaque): recolourInPlace against the native
// module's Process on the same pixels (bench_process on the same files, run here), against plain
// JavaScript doing the same exact rule in place, and recolour (a new buffer) against a new buffer
// plus recolourInPlace; with the table build's figure and, for the same work as the native one,
// the SIMD128 module's Process alone on filter rows in its own memory. In-place contenders get
// the image back before each call, untimed: their own output (red <= green <= blue everywhere)
// would flatter code that branches on the bytes. The machine is shared: the contenders take
// turns, round after round, and each figure is the median of its rounds.
// Usage: node bench/wasm_vs_native.mjs BUILD/native/bench/bench_process IMAGE_FOLDER
// (IMAGE_FOLDER: what bench/bench_images.sh makes)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { createRecolourer } from '../js/recolourer.js';
import { pixelPath, recolour, recolourInPlace } from '../js/tarnvik.js';
import { modelGreenTable } from '../tests/js/exact_model.js';
import { noise } from '../tests/js/helpers.js';

const SIDE = 4096, ROUNDS = 7, CALLS = 3;
const IMAGES = ['photo', 'noise', 'all-colours'];
const wasmDir = new URL('../build/wasm/', import.meta.url);
const options = { width: SIDE, height: SIDE, channels: 4 };

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b), n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};

// Megapixels per second of `run` over CALLS calls, each after `prepare` (untimed).
function rate(run, prepare = () => {}) {
  let total = 0;
  for (let i = 0; i < CALLS; ++i) {
    prepare();
    const start = performance.now();
    run();
    total += performance.now() - start;
  }
  return (SIDE * SIDE * CALLS) / total / 1e3;
}

// Process's Mpx/s on each image file, one run of bench_process.
function nativeRates(benchProcess, folder) {
  const scratch = mkdtempSync(path.join(tmpdir(), 'tarnvik-bench-'));
  try {
    const report = path.join(scratch, 'report.json');
    execFileSync(benchProcess, [...IMAGES.map((name) => `--image=${name}:${path.join(folder, `${name}.rgb`)}`),
      `--benchmark_filter=^Process/(${IMAGES.join('|')})$`, '--benchmark_min_time=0.3',
      `--benchmark_out=${report}`, '--benchmark_out_format=json'], { stdio: 'ignore' });
    const unit = { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 };
    return Object.fromEntries(JSON.parse(readFileSync(report, 'utf8')).benchmarks.map((run) =>
      [run.name.split('/')[1], (SIDE * SIDE) / (run.real_time * unit[run.time_unit]) / 1e6]));
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

// The same rule in plain JavaScript, in place: blue the largest byte, red the smallest, green from a table.
function plainJavaScript(green) {
  return (pixels) => {
    for (let i = 0; i < pixels.length; i += 4) {
      const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
      const hi = r > g ? (r > b ? r : b) : g > b ? g : b;
      const lo = r < g ? (r < b ? r : b) : g < b ? g : b;
      pixels[i] = lo;
      pixels[i + 1] = green[(hi << 8) | lo];
      pixels[i + 2] = hi;
    }
  };
}

// Process on a 4096 x 4096 image of filter rows (noise) already in the module's memory.
async function processOnFilterRows(wasmBytes) {
  const { exports } = (await WebAssembly.instantiate(wasmBytes, {})).instance;
  exports._initialize();
  const filter = exports.tarnvik_create();
  const bytes = exports.tarnvik_filter_stride(SIDE) * SIDE;
  const source = exports.tarnvik_malloc(bytes) >>> 0, destination = exports.tarnvik_malloc(bytes) >>> 0;
  new Uint8Array(exports.memory.buffer, source, bytes).set(noise(bytes, 2));
  return () => rate(() => exports.tarnvik_process(filter, SIDE, SIDE, source, destination));
}

function rgbaOf(file) {
  const rgb = readFileSync(file), rgba = new Uint8Array(SIDE * SIDE * 4);
  for (let p = 0, i = 0; p < rgba.length; p += 4, i += 3) {
    rgba[p] = rgb[i]; rgba[p + 1] = rgb[i + 1]; rgba[p + 2] = rgb[i + 2]; rgba[p + 3] = 255;
  }
  return rgba;
}

const [benchProcess, folder] = process.argv.slice(2);
if (!benchProcess || !folder) throw new Error('usage: node bench/wasm_vs_native.mjs PATH/TO/bench_process IMAGE_FOLDER');
if (pixelPath !== 'simd128') console.log(`note: this engine runs the package's ${pixelPath} path`);
const tableBuild = await createRecolourer(readFileSync(new URL('tarnvik.wasm', wasmDir)));
const jsTable = plainJavaScript(modelGreenTable());
const work = new Uint8Array(SIDE * SIDE * 4);
const contenders = {};
for (const name of IMAGES) {
  const pixels = rgbaOf(path.join(folder, `${name}.rgb`));
  const restore = () => work.set(pixels);
  contenders[`recolourInPlace ${name}`] = () => rate(() => recolourInPlace(work, options), restore);
  contenders[`plain JavaScript ${name}`] = () => rate(() => jsTable(work), restore);
  contenders[`recolour ${name}`] = () => rate(() => recolour(pixels, options));
  contenders[`new buffer + recolourInPlace ${name}`] = () => rate(() => recolourInPlace(new Uint8Array(pixels), options));
  contenders[`table build recolourInPlace ${name}`] = () => rate(() => tableBuild.recolourInPlace(work, options), restore);
}
contenders['SIMD128 Process alone, filter rows, noise'] =
  await processOnFilterRows(readFileSync(new URL('tarnvik-simd.wasm', wasmDir)));
for (const measure of Object.values(contenders)) measure();  // warm: compiled, pages touched
const rounds = {};
for (let round = 0; round < ROUNDS; ++round) {
  for (const [name, value] of Object.entries(nativeRates(benchProcess, folder)))
    (rounds[`native Process ${name}`] ??= []).push(value);
  for (const [name, measure] of Object.entries(contenders)) (rounds[name] ??= []).push(measure());
}
const figures = Object.fromEntries(Object.entries(rounds).map(([name, values]) => [name, median(values)]));

console.log(`${SIDE} x ${SIDE}, one thread, Mpx/s, medians of ${ROUNDS} rounds taken in turn ` +
  '(package on RGBA, native Process on BGR rows of the same pixels):');
for (const [name, value] of Object.entries(figures)) console.log(`  ${name.padEnd(44)} ${value.toFixed(0).padStart(6)}`);
const size = `${SIDE} x ${SIDE}, one thread`;
for (const name of IMAGES) {
  const inPlace = figures[`recolourInPlace ${name}`];
  console.log(`npm recolourInPlace / native Process (Mpx/s, ${size}, ${name}): ` +
    `${(inPlace / figures[`native Process ${name}`]).toFixed(2)} x (goal >= 0.6 x)`);
  console.log(`npm recolourInPlace / plain JavaScript in place (Mpx/s, ${size}, ${name}): ` +
    `${(inPlace / figures[`plain JavaScript ${name}`]).toFixed(2)} x (goal >= 4 x)`);
  // Times, so the inverse of the rates: recolour's time over the copy-then-in-place time.
  console.log(`npm recolour / new buffer + recolourInPlace (time, ${size}, ${name}): ` +
    `${(figures[`new buffer + recolourInPlace ${name}`] / figures[`recolour ${name}`]).toFixed(2)} x (goal <= 1.15 x)`);
}
console.log(`SIMD128 Process alone / native Process (filter rows, noise): ` +
  `${(figures['SIMD128 Process alone, filter rows, noise'] / figures['native Process noise']).toFixed(2)} x`);
