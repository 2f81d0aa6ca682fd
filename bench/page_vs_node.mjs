// The page against Node on a 24-megapixel photo: the time recolour takes in the page's worker
// (headless Chromium, as the page reports it) against the package in Node on the same decoded
// pixels (RGBA, as the page has them). The machine is shared: the two take turns, and both the
// best and the median of each are shown. The photo is made on first use: the coffee cup from
// Debian's python3-skimage (downloaded, not installed), scaled to 6000 x 4000.
// Usage: node bench/page_vs_node.mjs   (after make web and npm ci in tests/js)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { recolourInPlace } from '../js/tarnvik.js';
import { serveFolder, startBrowser } from '../tests/js/browser.js';

const sharp = createRequire(new URL('../tests/js/package.json', import.meta.url))('sharp');
const root = fileURLToPath(new URL('..', import.meta.url));
const work = path.join(root, 'build/wasm/bench');
const ROUNDS = 7;

async function photo() {
  const file = path.join(work, 'coffee-24mp.jpg');
  if (existsSync(file)) return file;
  mkdirSync(work, { recursive: true });
  const unpacked = mkdtempSync(path.join(work, 'skimage-'));
  execFileSync('sh', ['-c', 'apt-get download python3-skimage >/dev/null && dpkg -x python3-skimage_*.deb .'], { cwd: unpacked });
  const coffee = execFileSync('find', [unpacked, '-name', 'coffee.png'], { encoding: 'utf8' }).split('\n')[0];
  await sharp(coffee).resize(6000, 4000, { kernel: 'lanczos3' }).jpeg({ quality: 92 }).toFile(file);
  rmSync(unpacked, { recursive: true });
  return file;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const file = await photo();
const { data, info } = await sharp(file).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
const options = { width: info.width, height: info.height, channels: 4 };

function nodeRun() {
  const pixels = Buffer.from(data);
  const start = performance.now();
  recolourInPlace(pixels, options);
  return performance.now() - start;
}

// The recolour time the page reports, and the time from the file given to the result shown.
async function pageRun(tab, url) {
  await tab.goto(url, { waitUntil: 'load' });
  const start = performance.now();
  await (await tab.$('#file')).uploadFile(file);
  await tab.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 120_000 });
  const status = await tab.$eval('#status', (output) => output.value);
  if (!status.includes('recoloured')) throw new Error(status);
  return [Number(await tab.evaluate(() => document.body.dataset.milliseconds)), performance.now() - start];
}

const node = [], page = [], whole = [];
const server = await serveFolder(path.join(root, 'build/wasm/web'));
const chromium = await startBrowser();
try {
  const tab = await chromium.browser.newPage();
  nodeRun();  // both warm up once: the engines' optimizing compilers
  await pageRun(tab, server.url);
  for (let round = 0; round < ROUNDS; ++round) {
    node.push(nodeRun());
    const [recolouring, shown] = await pageRun(tab, server.url);
    page.push(recolouring);
    whole.push(shown);
  }
} finally {
  await chromium.close();
  server.close();
}

const best = (values) => Math.min(...values);
const figures = (values) => `best ${best(values).toFixed(0)} ms, median ${median(values).toFixed(0)} ms`;
console.log(`${path.basename(file)}, ${info.width} x ${info.height}, ${ROUNDS} rounds:`);
console.log(`  Node, recolourInPlace on RGBA:     ${figures(node)}`);
console.log(`  page, recolour in the worker:      ${figures(page)}`);
console.log(`  page, file given to result shown:  ${figures(whole)} (decoding and drawing too)`);
console.log(`page / Node: ${(best(page) / best(node)).toFixed(2)} best to best, ` +
  `${(median(page) / median(node)).toFixed(2)} median to median  (goal < 1.5)`);
