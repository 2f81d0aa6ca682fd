// The package as npm packs it: installed into a project of its own (offline, from the tarball),
// imported by name, run, and its types checked by TypeScript against code that uses them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { root } from './helpers.js';

const npm = (args, cwd) => execFileSync('npm', args, { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

test('npm pack gives a package that installs elsewhere and works under its name', () => {
  const work = mkdtempSync(path.join(tmpdir(), 'tarnvik-pack-'));
  const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], path.join(root, 'js')));
  const files = packed.files.map((f) => f.path).sort();
  assert.deepEqual(files, ['LICENSE', 'README.md', 'load_module.js', 'package.json', 'recolourer.js', 'tarnvik-simd.wasm',
    'tarnvik.d.ts', 'tarnvik.js', 'tarnvik.wasm']);

  const project = path.join(work, 'project');
  execFileSync('mkdir', [project]);
  writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'user', private: true, type: 'module' }));
  npm(['install', '--offline', '--no-audit', '--no-fund', path.join(work, packed.filename)], project);
  const script = `import { recolour, pixelPath } from 'tarnvik';
    const out = recolour(new Uint8Array([30, 20, 10, 128]), { width: 1, height: 1, channels: 4 });
    console.log(pixelPath, [...out].join(','));`;
  const printed = execFileSync('node', ['--input-type=module', '-e', script], { cwd: project, encoding: 'utf8' });
  assert.equal(printed.trim(), 'simd128 10,19,30,128');

  // The types: code that uses the package as documented compiles; a wrong call does not.
  const tsc = path.join(root, 'tests/js/node_modules/typescript/bin/tsc');
  const compile = (file, code) => {
    writeFileSync(path.join(project, file), code);
    return execFileSync('node', [tsc, '--noEmit', '--strict', '--module', 'nodenext', '--moduleResolution', 'nodenext',
      '--target', 'es2022', '--lib', 'es2022,dom', file], { cwd: project, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  };
  compile('good.mts', `import { recolour, recolourInPlace, pixelPath } from 'tarnvik';
    const a: Uint8Array = recolour(new Uint8Array(3), { width: 1, height: 1, channels: 3 });
    const b: Uint8ClampedArray = recolourInPlace(new Uint8ClampedArray(4), { width: 1, height: 1, channels: 4,
      onProgress: (f: number) => void f });
    const p: 'simd128' | 'table' = pixelPath;
    void a; void b; void p;`);
  for (const [name, call] of [['channels', 'recolour(new Uint8Array(3), { width: 1, height: 1, channels: 5 })'],
    ['no height', 'recolour(new Uint8Array(3), { width: 1, channels: 3 })'],
    ['a plain array', 'recolour([1, 2, 3], { width: 1, height: 1, channels: 3 })']])
    assert.throws(() => compile(`bad-${name.replace(/ /g, '-')}.mts`, `import { recolour } from 'tarnvik';\n${call};`),
      (error) => /error TS2(322|345|741)/.test(error.stdout), name);

  // docs/web.md's sharp examples, as written, with sharp's own types (this suite's sharp).
  symlinkSync(path.join(root, 'tests/js/node_modules/sharp'), path.join(project, 'node_modules/sharp'));
  const text = readFileSync(path.join(root, 'docs/web.md'), 'utf8');
  const examples = [...text.matchAll(/```js\n([\s\S]*?)```/g)].map((block) => block[1]).filter((code) => code.includes("from 'sharp'"));
  assert.equal(examples.length, 2);
  examples.forEach((code, i) => compile(`example-${i}.mts`, code.replace("'./js/tarnvik.js'", "'tarnvik'")));
  rmSync(work, { recursive: true });
});
