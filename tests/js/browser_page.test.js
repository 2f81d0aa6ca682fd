// The page in Debian's Chromium, headless, from a local server: a PNG given through the file
// input comes out as the native command makes it, and saves as PNG and JPEG; semi-transparent
// pixels save exactly too; a 24-megapixel image never blocks the main thread for more than 100 ms,
// finishes and saves. Screenshots of the page before and after go to the artifacts folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import sharp from 'sharp';

import { serveFolder, startBrowser } from './browser.js';
import { artifacts, firstDifference, root, runCommand, testImage, webDir } from './helpers.js';

let server, chromium;
before(async () => {
  mkdirSync(artifacts, { recursive: true });
  server = await serveFolder(webDir);
  chromium = await startBrowser();
});
after(async () => {
  await chromium?.close();
  server?.close();
});

async function openPage() {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1100, height: 820 });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  page.on('requestfailed', (request) => problems.push(`${request.url()}: ${request.failure()?.errorText}`));
  await page.goto(server.url, { waitUntil: 'load' });
  return { page, problems };
}

async function giveFile(page, file, timeout = 180_000) {
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout });
  const state = await page.evaluate(() => [document.body.dataset.state, document.getElementById('status').value]);
  assert.equal(state[0], 'done', state[1]);
}

// A canvas's pixels as RGBA bytes, read through a 2D canvas.
async function canvasPixels(page, id) {
  const base64 = await page.evaluate((id) => {
    const shown = document.getElementById(id);
    const canvas = new OffscreenCanvas(shown.width, shown.height);
    const context = canvas.getContext('2d');
    context.drawImage(shown, 0, 0);
    const bytes = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, id);
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// Presses a save button and waits until the page offers the file for download.
async function pressSave(page, button) {
  await page.evaluate(() => {
    if (window.savedFiles) {
      window.savedFiles.length = 0;
      return;
    }
    window.savedFiles = [];
    const objectUrl = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      window.savedFiles.push({ blob });
      return objectUrl(blob);
    };
    HTMLAnchorElement.prototype.click = function () { window.savedFiles.at(-1).name = this.download; };
  });
  await page.click(button);
  await page.waitForFunction(() => window.savedFiles.at(-1)?.name, { timeout: 60_000 });
}

// The file the page offered last: its name and bytes.
async function offeredFile(page) {
  const { name, base64 } = await page.evaluate(async () => {
    const { blob, name } = window.savedFiles[0];
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { name, base64: btoa(text) };
  });
  return { name, bytes: Buffer.from(base64, 'base64') };
}

// What the page offers for download when a save button is pressed: the file's name and bytes.
async function savedFile(page, button) {
  await pressSave(page, button);
  return offeredFile(page);
}

const rgbaOf = async (file) => (await sharp(file).ensureAlpha().raw().toBuffer({ resolveWithObject: true })).data;

test('a PNG through the file input: the command\'s pixels, drawn, and saved as PNG and JPEG', async () => {
  const { page, problems } = await openPage();
  await page.screenshot({ path: path.join(artifacts, 'page-before.png') });

  const raw = { width: 480, height: 320, channels: 3 };
  const fixture = path.join(artifacts, 'fixture.png'), commandOutput = path.join(artifacts, 'fixture-command.png');
  await sharp(testImage(raw.width, raw.height, 3), { raw }).png().toFile(fixture);
  runCommand(fixture, commandOutput);
  await giveFile(page, fixture);
  await page.screenshot({ path: path.join(artifacts, 'page-after.png') });

  const expected = await rgbaOf(commandOutput);
  assert.equal(firstDifference(await canvasPixels(page, 'before'), await rgbaOf(fixture), 4), null, 'before');
  assert.equal(firstDifference(await canvasPixels(page, 'after'), expected, 4), null, 'after');

  const png = await savedFile(page, '#save-png');
  assert.equal(png.name, 'fixture-blue.png');
  assert.equal(firstDifference(await rgbaOf(png.bytes), expected, 4), null, 'saved PNG');
  assert.equal((await sharp(png.bytes).metadata()).channels, 3, 'an opaque image saves as RGB');
  const sizes = {};
  for (const quality of [30, 95]) {
    await page.$eval('#quality', (input, q) => { input.value = String(q); }, quality);
    const jpeg = await savedFile(page, '#save-jpeg');
    assert.equal(jpeg.name, 'fixture-blue.jpg');
    const info = await sharp(jpeg.bytes).metadata();
    assert.deepEqual([info.format, info.width, info.height], ['jpeg', raw.width, raw.height]);
    sizes[quality] = jpeg.bytes.length;
  }
  assert.ok(sizes[95] > sizes[30] * 1.5, `the quality setting changes nothing: ${JSON.stringify(sizes)}`);
  assert.match(await page.$eval('#status', (output) => output.value), /^fixture\.png: 480 × 320 recoloured/, 'status after saving');
  assert.deepEqual(problems, []);
  await page.close();
});

// Every alpha value, and alpha 0 over colours of its own.
const alphaImage = { raw: { width: 256, height: 128, channels: 4 }, pixels: testImage(256, 128, 4) };

test('each kind of file, with every alpha value where it holds alpha, saves as PNG exactly as the command makes it', async () => {
  // A 2D canvas holds premultiplied pixels: decoded or encoded through one, most semi-transparent
  // pixels change colour. JPEG (no alpha) is decoded through a canvas, the others are not.
  const { page, problems } = await openPage();
  const { raw, pixels } = alphaImage;
  const kinds = {
    'rgba.png': (image) => image.png(),
    'palette.png': (image) => image.png({ palette: true }),
    'lossless.webp': (image) => image.webp({ lossless: true }),
    'photo.jpg': (image) => image.jpeg({ quality: 90 }),
    'photo444.jpg': (image) => image.jpeg({ quality: 90, chromaSubsampling: '4:4:4' }),
  };
  for (const [kind, write] of Object.entries(kinds)) {
    const fixture = path.join(artifacts, `alpha-${kind}`), commandOutput = fixture.replace(/\.\w+$/, '-command.png');
    await write(sharp(pixels, { raw })).toFile(fixture);
    runCommand(fixture, commandOutput);
    await giveFile(page, fixture, 20_000);
    const png = await savedFile(page, '#save-png');
    assert.equal(firstDifference(await rgbaOf(png.bytes), await rgbaOf(commandOutput), 4), null, kind);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test('where ImageDecoder is missing, a canvas decodes: alpha and opaque pixels stay exact', async () => {
  const { page, problems } = await openPage();
  const worker = page.workers()[0] ?? await new Promise((resolve) => page.once('workercreated', resolve));
  assert.equal(await worker.evaluate(() => delete self.ImageDecoder && typeof ImageDecoder), 'undefined');
  const fixture = path.join(artifacts, 'no-decoder.png'), commandOutput = path.join(artifacts, 'no-decoder-command.png');
  await sharp(alphaImage.pixels, { raw: alphaImage.raw }).png().toFile(fixture);
  runCommand(fixture, commandOutput);
  await giveFile(page, fixture, 20_000);
  const saved = await rgbaOf((await savedFile(page, '#save-png')).bytes), expected = await rgbaOf(commandOutput);
  assert.equal(saved.length, expected.length);
  const wrong = [];
  for (let i = 0; i < saved.length; i += 4)
    if (saved[i + 3] !== expected[i + 3] || (expected[i + 3] === 255 && firstDifference(saved.subarray(i, i + 4), expected.subarray(i, i + 4), 4)))
      wrong.push(i / 4);
  assert.deepEqual(wrong.slice(0, 10), [], `${wrong.length} pixels with alpha or opaque colours wrong`);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a file given the moment the page has loaded is recoloured, load after load', async () => {
  // The worker's first message can come before its module has loaded the package: with the
  // handler set only after that, half of these were lost.
  const { page, problems } = await openPage();
  const fixture = path.join(root, 'tests/fixtures/odd-width-alpha.png');
  for (let load = 0; load < 10; ++load) {
    await page.goto(server.url, { waitUntil: 'load' });
    await giveFile(page, fixture, 20_000);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test('an image dropped on the picture area opens as one given through the input; the slider moves the split', async () => {
  const { page, problems } = await openPage();
  const raw = { width: 97, height: 61, channels: 3 };
  const fixture = path.join(artifacts, 'dropped.png'), commandOutput = path.join(artifacts, 'dropped-command.png');
  await sharp(testImage(raw.width, raw.height, 3), { raw }).png().toFile(fixture);
  runCommand(fixture, commandOutput);
  const bytes = readFileSync(fixture).toString('base64');
  await page.evaluate((base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], 'dropped.png', { type: 'image/png' }));
    document.getElementById('view').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 60_000 });
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'done');
  assert.equal(firstDifference(await canvasPixels(page, 'after'), await rgbaOf(commandOutput), 4), null);

  await page.$eval('#split', (slider) => {
    slider.value = '20';
    slider.dispatchEvent(new Event('input'));
  });
  assert.equal(await page.$eval('#after', (canvas) => canvas.style.clipPath), 'inset(0px 0px 0px 20%)');
  assert.deepEqual(problems, []);
  await page.close();
});

test('a 24-megapixel JPEG: the main thread is never blocked for 100 ms, progress shows, it finishes and saves', async () => {
  const raw = { width: 6000, height: 4000, channels: 3 };
  const file = path.join(artifacts, 'large.jpg'), commandOutput = path.join(artifacts, 'large-command.png');
  await sharp(testImage(raw.width, raw.height, 3), { raw }).jpeg({ quality: 90 }).toFile(file);
  runCommand(file, commandOutput);
  const { page, problems } = await openPage();
  // Measured in the page: the gaps between timer tasks on the main thread, the long tasks
  // Chromium reports, and the progress values shown on the way.
  await page.evaluate(() => {
    window.watch = { longestGap: 0, longTasks: [], progress: new Set(), running: true };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.watch.longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      window.watch.longestGap = Math.max(window.watch.longestGap, now - last);
      last = now;
      window.watch.progress.add(document.getElementById('progress').value);
      if (window.watch.running) setTimeout(tick, 1);
    };
    tick();
  });
  await giveFile(page, file);
  await pressSave(page, '#save-png');
  const watch = await page.evaluate(() => {
    window.watch.running = false;
    return { ...window.watch, progress: [...window.watch.progress], milliseconds: document.body.dataset.milliseconds };
  });
  await page.screenshot({ path: path.join(artifacts, 'page-24-megapixels.png') });
  const seen = `longest gap ${watch.longestGap.toFixed(1)} ms, long tasks ${JSON.stringify(watch.longTasks)}`;
  assert.ok(watch.longestGap < 100, seen);
  assert.ok(watch.longTasks.every((duration) => duration < 100), seen);
  assert.ok(watch.progress.some((value) => value > 0 && value < 1), `progress seen: ${watch.progress}`);
  // Shown scaled to 2560 pixels on the long side; the status names the full size.
  const [width, height, status] = await page.$eval('#after', (canvas) =>
    [canvas.width, canvas.height, document.getElementById('status').value]);
  assert.deepEqual([width, height], [2560, 1707]);
  assert.match(status, /6000 × 4000 recoloured in \d+ ms \(simd128\)\. Shown at 2560 × 1707/);
  const png = await offeredFile(page);
  assert.equal(firstDifference(await rgbaOf(png.bytes), await rgbaOf(commandOutput), 4), null, 'saved PNG');
  assert.deepEqual(problems, []);
  console.log(`24 MP in the page: ${seen}, recolour ${Number(watch.milliseconds).toFixed(0)} ms`);
  await page.close();
});

// The file's own pixels, whatever profile it carries.
const ownRgbaOf = async (file) =>
  (await sharp(file, { ignoreIcc: true }).ensureAlpha().raw().toBuffer({ resolveWithObject: true })).data;

test('a colour-profiled PNG and JPEG: the saved PNG and JPEG carry the input\'s ICC profile, the pixels the command\'s', async () => {
  const { page, problems } = await openPage();
  const raw = { width: 160, height: 96, channels: 3 };
  const kinds = { 'p3.png': (image) => image.png(), 'p3.jpg': (image) => image.jpeg({ quality: 90 }) };
  for (const [kind, write] of Object.entries(kinds)) {
    const fixture = path.join(artifacts, `profiled-${kind}`), commandOutput = fixture.replace(/\.\w+$/, '-command.png');
    await write(sharp(testImage(raw.width, raw.height, 3), { raw }).withIccProfile('p3')).toFile(fixture);
    const profile = (await sharp(fixture).metadata()).icc;
    assert.ok(profile?.length > 0, `${kind}: the fixture has no profile`);
    runCommand(fixture, commandOutput);
    await giveFile(page, fixture, 20_000);
    const png = await savedFile(page, '#save-png');
    assert.deepEqual((await sharp(png.bytes).metadata()).icc, profile, `${kind}: saved PNG`);
    assert.equal(firstDifference(await ownRgbaOf(png.bytes), await ownRgbaOf(commandOutput), 4), null, `${kind}: pixels`);
    const jpeg = await savedFile(page, '#save-jpeg');
    const info = await sharp(jpeg.bytes).metadata();
    assert.deepEqual([info.format, info.width, info.height], ['jpeg', raw.width, raw.height], kind);
    assert.deepEqual(info.icc, profile, `${kind}: saved JPEG`);
  }
  // Without a profile in, none comes out.
  const plain = path.join(artifacts, 'unprofiled.png');
  await sharp(testImage(raw.width, raw.height, 3), { raw }).png().toFile(plain);
  await giveFile(page, plain, 20_000);
  assert.equal((await sharp((await savedFile(page, '#save-png')).bytes).metadata()).icc, undefined);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the sRGB switch: a Display P3 image converted by the browser, named, recoloured to hue 210 and saved tagged sRGB', async () => {
  const { page, problems } = await openPage();
  const raw = { width: 160, height: 96, channels: 3 };
  const fixture = path.join(artifacts, 'switch-p3.png'), commandOutput = path.join(artifacts, 'switch-p3-command.png');
  await sharp(testImage(raw.width, raw.height, 3), { raw }).withIccProfile('p3').png().toFile(fixture);
  const note = runCommand(fixture, commandOutput, ['--srgb']);
  const name = /converted from (.+) to sRGB \(--srgb\)/.exec(note)?.[1];
  assert.ok(name, note);
  await page.click('#srgb');
  await giveFile(page, fixture, 20_000);
  const status = await page.evaluate(() => document.getElementById('status').value);
  assert.match(status, new RegExp(`Converted from ${name} to sRGB first\\.`));
  const png = await savedFile(page, '#save-png');
  assert.deepEqual((await sharp(png.bytes).metadata()).icc, readFileSync(path.join(root, 'kit/srgb.icc')));
  // Hue 210 on every coloured pixel (blue the largest, red the smallest, green half way or one
  // below), from values the browser's colour engine puts within a few levels of lcms2's.
  writeFileSync(path.join(artifacts, 'switch-p3-page.png'), png.bytes);
  const saved = await ownRgbaOf(png.bytes), command = await ownRgbaOf(commandOutput);
  let furthest = 0;
  for (let i = 0; i < saved.length; i += 4) {
    const [r, g, b] = saved.subarray(i, i + 3), middle = (r + b) >> 1;
    assert.ok(b >= g && g >= r && (g === middle || g === middle - 1 || r === b), `pixel ${i / 4}: ${r}, ${g}, ${b}`);
    for (let c = 0; c < 3; ++c) furthest = Math.max(furthest, Math.abs(saved[i + c] - command[i + c]));
  }
  assert.ok(furthest <= 3, `the browser's conversion is ${furthest} levels from the command's`);
  console.log(`sRGB switch: at most ${furthest} levels from tarnvik --srgb`);
  // Switched off, the same file is opened again as its own values: the command's pixels.
  const plainOutput = path.join(artifacts, 'switch-p3-plain.png');
  runCommand(fixture, plainOutput);
  await page.click('#srgb');
  await page.waitForFunction(() => document.body.dataset.state === 'done' && !/Converted/.test(document.getElementById('status').value),
    { timeout: 20_000 });
  const own = await savedFile(page, '#save-png');
  assert.equal(firstDifference(await ownRgbaOf(own.bytes), await ownRgbaOf(plainOutput), 4), null);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a TIFF, which browsers do not read, is named as such with the formats this browser reads', async () => {
  const { page, problems } = await openPage();
  const raw = { width: 40, height: 30, channels: 3 };
  for (const byteOrder of ['little', 'big']) {
    const tiff = path.join(artifacts, `${byteOrder}.tif`);
    await sharp(testImage(raw.width, raw.height, 3), { raw }).tiff().toFile(tiff);
    if (byteOrder === 'big') {
      // libvips writes the machine's order: make a big-endian one with the same header shape.
      const bytes = readFileSync(tiff);
      assert.equal(bytes.subarray(0, 2).toString(), 'II');
      writeFileSync(tiff, Buffer.concat([Buffer.from('MM\0*'), bytes.subarray(4)]));
    }
    await (await page.$('#file')).uploadFile(tiff);
    await page.waitForFunction(() => ['done', 'error'].includes(document.body.dataset.state), { timeout: 20_000 });
    const [state, status] = await page.evaluate(() => [document.body.dataset.state, document.getElementById('status').value]);
    assert.equal(state, 'error', status);
    assert.match(status, /browsers do not read TIFF files; this one reads PNG, JPEG, GIF, WebP.* Convert it/, byteOrder);
  }
  assert.deepEqual(problems, []);
  await page.close();
});
