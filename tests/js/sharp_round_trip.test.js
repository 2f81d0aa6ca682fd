// With sharp (its own libvips, from npm): PNG and JPEG files decoded to raw pixels, recoloured by
// the package, equal to what the native command makes of the same decoded pixels, and written
// back out by sharp.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import sharp from 'sharp';

import { recolour } from '../../js/tarnvik.js';
import { firstDifference, root, runCommand, testImage } from './helpers.js';

const work = mkdtempSync(path.join(tmpdir(), 'tarnvik-sharp-'));
after(() => rmSync(work, { recursive: true }));

async function decode(file) {
  const { data, info } = await sharp(file).raw().toBuffer({ resolveWithObject: true });
  return { data, raw: { width: info.width, height: info.height, channels: info.channels } };
}

// The command's result on the given decoded pixels, which reach it as a lossless PNG.
async function commandResult(name, data, raw) {
  const input = path.join(work, `${name}-decoded.png`), output = path.join(work, `${name}-command.png`);
  await sharp(data, { raw }).png().toFile(input);
  runCommand(input, output);
  return (await decode(output)).data;
}

async function makeFixtures() {
  const rgba = { width: 257, height: 129, channels: 4 }, rgb = { width: 640, height: 480, channels: 3 };
  const png = path.join(work, 'gradients-alpha.png'), jpeg = path.join(work, 'gradients.jpg');
  await sharp(testImage(rgba.width, rgba.height, 4), { raw: rgba }).png().toFile(png);
  await sharp(testImage(rgb.width, rgb.height, 3), { raw: rgb }).jpeg({ quality: 85 }).toFile(jpeg);
  return [png, jpeg, path.join(root, 'tests/fixtures/odd-width-alpha.png')];
}

const fixtures = await makeFixtures();
for (const file of fixtures) {
  test(`${path.basename(file)}: sharp -> recolour -> sharp, exact against the command`, async () => {
    const name = path.basename(file, path.extname(file));
    const { data, raw } = await decode(file);
    const ours = recolour(data, raw);
    assert.ok(Buffer.isBuffer(ours));
    const theirs = await commandResult(name, data, raw);
    assert.equal(firstDifference(ours, theirs, raw.channels), null);

    // Out through sharp as the README shows it: PNG is lossless, so the file holds our pixels.
    const png = path.join(work, `${name}-ours.png`);
    await sharp(ours, { raw }).toFile(png);
    const reread = await decode(png);
    assert.deepEqual(reread.raw, raw);
    assert.equal(firstDifference(reread.data, theirs, raw.channels), null);
    const jpeg = await sharp(ours, { raw }).jpeg({ quality: 90 }).toBuffer({ resolveWithObject: true });
    assert.deepEqual([jpeg.info.width, jpeg.info.height, jpeg.info.format], [raw.width, raw.height, 'jpeg']);
  });
}

test('the JPEG file itself through the command gives what recolour gives on sharp\'s decoding', async () => {
  // Both decoders are libjpeg-turbo's (sharp's mozjpeg is a fork of it) with the same defaults,
  // so the file decodes to the same pixels on either side.
  const jpeg = fixtures[1];
  const { data, raw } = await decode(jpeg);
  const output = path.join(work, 'direct-command.png');
  runCommand(jpeg, output);
  assert.equal(firstDifference(recolour(data, raw), (await decode(output)).data, raw.channels), null);
});

// docs/web.md's sharp examples, run as they are written on a JPEG that carries a Display P3
// profile: the plain one gives sRGB pixels and no profile, the other the command's pixels and
// the file's profile.
function docsExamples() {
  const text = readFileSync(path.join(root, 'docs/web.md'), 'utf8');
  return [...text.matchAll(/```js\n([\s\S]*?)```/g)].map((block) => block[1]).filter((code) => code.includes("from 'sharp'"));
}

async function runExample(code, input, output) {
  const script = path.join(work, `example-${path.basename(output)}.mjs`);
  const packageUrl = pathToFileURL(path.join(root, 'js/tarnvik.js')).href;
  const sharpUrl = pathToFileURL(createRequire(import.meta.url).resolve('sharp')).href;  // this suite's sharp
  writeFileSync(script, code.replace("'./js/tarnvik.js'", JSON.stringify(packageUrl)).replace("'sharp'", JSON.stringify(sharpUrl))
    .replaceAll("'in.jpg'", JSON.stringify(input)).replaceAll("'out.png'", JSON.stringify(output)));
  execFileSync(process.execPath, [script], { cwd: path.join(root, 'tests/js'), stdio: ['ignore', 'pipe', 'pipe'] });
}

test('docs/web.md\'s sharp examples on a colour-profiled JPEG: which gives the command\'s pixels and profile', async () => {
  const tagged = path.join(work, 'display-p3.jpg'), size = { width: 321, height: 203, channels: 3 };
  await sharp(testImage(size.width, size.height, 3), { raw: size }).withIccProfile('p3').jpeg({ quality: 90 }).toFile(tagged);
  const profile = (await sharp(tagged).metadata()).icc;
  assert.ok(profile && profile.length > 0, 'the fixture has no profile');
  const byCommand = path.join(work, 'p3-command.png');
  runCommand(tagged, byCommand);
  const own = async (file) => (await sharp(file, { ignoreIcc: true }).raw().toBuffer({ resolveWithObject: true }));
  const theirs = await own(byCommand);
  assert.deepEqual((await sharp(byCommand).metadata()).icc, profile, 'the command keeps the profile');

  const [plain, keeping] = docsExamples();
  assert.ok(plain && keeping && keeping.includes('keepIccProfile'), 'docs/web.md has lost an example');
  const plainOut = path.join(work, 'p3-plain.png'), keepingOut = path.join(work, 'p3-keeping.png');
  await runExample(plain, tagged, plainOut);
  await runExample(keeping, tagged, keepingOut);

  assert.equal((await sharp(plainOut).metadata()).icc, undefined);
  assert.notEqual(firstDifference((await own(plainOut)).data, theirs.data, 3), null, 'the plain example is exact too');
  const ours = await own(keepingOut);
  assert.deepEqual([ours.info.width, ours.info.height, ours.info.channels], [size.width, size.height, 3]);
  assert.equal(firstDifference(ours.data, theirs.data, 3), null);
  assert.deepEqual((await sharp(keepingOut).metadata()).icc, profile);
});
