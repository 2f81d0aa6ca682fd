// The npm package's speed in Node on a 4096 x 4096 RGBA image, one thread: the SIMD128 and the
// table builds of tarnvik.wasm against the native module's Process on 4096 x 4096 BGR rows
// (bench_process, run here in the same run) and against plain JavaScript doing the same exact
// rule as a table lookup per pixel; and, for the same work as the native figure, the SIMD128
// module's Process alone on 4096 x 4096 BGR rows in its own memory. The machine is shared: the contenders take turns, round after
// round, and each keeps its best figure, so that a busy moment hits them alike.
// Usage: node bench/wasm_vs_native.mjs BUILD/native/bench/bench_process
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

import { createRecolourer } from '../js/recolourer.js';
import { modelGreenTable } from '../tests/js/exact_model.js';
import { noise } from '../tests/js/helpers.js';

const SIDE = 4096, ROUNDS = 6, RUNS = 5;
const wasmDir = new URL('../build/wasm/', import.meta.url);

// The best of RUNS runs of `run`, in megapixels per second.
function rate(run) {
  run();
  let best = Infinity;
  for (let i = 0; i < RUNS; ++i) {
    const start = performance.now();
    run();
    best = Math.min(best, performance.now() - start);
  }
  return (SIDE * SIDE) / best / 1e3;
}

// The native figure bench_process prints for one benchmark, in megapixels per second.
function nativeRate(benchProcess, name) {
  const printed = execFileSync(benchProcess, [`--benchmark_filter=^${name}$`, '--benchmark_min_time=0.5'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).replace(/\x1b\[[0-9;]*m/g, '');
  const match = printed.match(new RegExp(`^${name.replace(/\//g, '\\/')}\\s.*\\s([0-9.]+)([kM]?)/s\\s*$`, 'm'));
  if (!match) throw new Error(`no ${name} figure in bench_process's output:\n${printed}`);
  return Number(match[1]) * { '': 1, k: 1e3, M: 1e6 }[match[2]];
}

// The same rule in plain JavaScript: blue the largest byte, red the smallest, green from a table.
function plainJavaScript(green) {
  return (pixels, out) => {
    for (let i = 0; i < pixels.length; i += 4) {
      const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
      const hi = r > g ? (r > b ? r : b) : g > b ? g : b;
      const lo = r < g ? (r < b ? r : b) : g < b ? g : b;
      out[i] = lo;
      out[i + 1] = green[(hi << 8) | lo];
      out[i + 2] = hi;
      out[i + 3] = pixels[i + 3];
    }
  };
}

// Process on a 4096 x 4096 image of the filter's rows already in the module's memory.
async function processOnFilterRows(wasmBytes) {
  const { exports } = (await WebAssembly.instantiate(wasmBytes, {})).instance;
  exports._initialize();
  const filter = exports.tarnvik_create();
  const bytes = exports.tarnvik_filter_stride(SIDE) * SIDE;
  const source = exports.tarnvik_malloc(bytes) >>> 0, destination = exports.tarnvik_malloc(bytes) >>> 0;
  new Uint8Array(exports.memory.buffer, source, bytes).set(noise(bytes, 2));
  return () => rate(() => exports.tarnvik_process(filter, SIDE, SIDE, source, destination));
}

const benchProcess = process.argv[2];
if (!benchProcess) throw new Error('usage: node bench/wasm_vs_native.mjs PATH/TO/bench_process');
const pixels = noise(SIDE * SIDE * 4, 1), out = new Uint8Array(pixels.length);
const options = { width: SIDE, height: SIDE, channels: 4 };
const contenders = {};
for (const [name, file] of [['wasm SIMD128 recolour', 'tarnvik-simd.wasm'], ['wasm table recolour', 'tarnvik.wasm']]) {
  const recolourer = await createRecolourer(readFileSync(new URL(file, wasmDir)));
  contenders[name] = () => rate(() => recolourer.run(pixels, out, options));
}
contenders['wasm SIMD128 Process'] = await processOnFilterRows(readFileSync(new URL('tarnvik-simd.wasm', wasmDir)));
const jsTable = plainJavaScript(modelGreenTable());
contenders['plain JavaScript table'] = () => rate(() => jsTable(pixels, out));
contenders['native Process'] = () => nativeRate(benchProcess, 'Process/4096x4096');
contenders['native AVX2 path'] = () => nativeRate(benchProcess, 'Path/Avx2/4096x4096');
const figures = {};
for (let round = 0; round < ROUNDS; ++round)
  for (const [name, measure] of Object.entries(contenders)) figures[name] = Math.max(figures[name] ?? 0, measure());

console.log(`4096 x 4096, one thread, Mpx/s (best of ${ROUNDS} rounds; recolour on RGBA, Process on BGR rows):`);
for (const [name, value] of Object.entries(figures)) console.log(`  ${name.padEnd(22)} ${value.toFixed(0).padStart(6)}`);
const simd = figures['wasm SIMD128 recolour'];
console.log(`wasm SIMD128 recolour / native Process:    ${(simd / figures['native Process']).toFixed(2)}  (goal >= 0.4)`);
console.log(`wasm SIMD128 recolour / native AVX2 path:  ${(simd / figures['native AVX2 path']).toFixed(2)}`);
console.log(`wasm SIMD128 Process / native Process (both on BGR rows):  ` +
  `${(figures['wasm SIMD128 Process'] / figures['native Process']).toFixed(2)}`);
console.log(`wasm SIMD128 recolour / plain JavaScript:  ${(simd / figures['plain JavaScript table']).toFixed(1)}  (goal >= 8)`);
