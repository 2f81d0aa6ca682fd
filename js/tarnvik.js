// The tarnvik package: the blue filter on RGB and RGBA pixels, in Node.js and in browsers. Loads
// the SIMD128 build of the module where the engine validates it, else the plain one.
import { createRecolourer } from './recolourer.js';
import { readBesideThis } from './load_module.js';

const simdBytes = await readBesideThis('tarnvik-simd.wasm');
const moduleBytes = WebAssembly.validate(simdBytes) ? simdBytes : await readBesideThis('tarnvik.wasm');
const recolourer = await createRecolourer(moduleBytes);

// 'simd128' or 'table': which of the module's pixel paths this engine runs.
export const pixelPath = recolourer.pixelPath;

export function recolour(pixels, options) {
  return recolourer.recolour(pixels, options);
}

export function recolourInPlace(pixels, options) {
  return recolourer.recolourInPlace(pixels, options);
}

export { createRecolourer, Recolourer } from './recolourer.js';
