// Types of the tarnvik package.

/** 8-bit samples, RGB or RGBA, row after row with no padding. A Node.js Buffer is a Uint8Array. */
export type Pixels = Uint8Array | Uint8ClampedArray;

export interface ImageOptions {
  /** Pixels per row, at least 1. */
  width: number;
  /** Rows, at least 1. */
  height: number;
  /**
   * 3 for RGB, 4 for RGBA (alpha is kept as it is). 1 and 2 (grey, as sharp's `info.channels`
   * may be) are accepted here so that sharp's info passes as it is, and refused at run time with a
   * RangeError that says to make the pixels RGB first.
   */
  channels: 1 | 2 | 3 | 4;
  /** Called after each band of rows with the fraction done, rising to 1. */
  onProgress?: (fraction: number) => void;
}

/**
 * A new buffer of the same kind (a Buffer for a Buffer) holding the pixels recoloured: every pixel
 * takes the hue 210° at the same saturation and value. `pixels` is not changed.
 * @throws {TypeError} when `pixels` is not 8-bit bytes or an option is not an integer
 * @throws {RangeError} when a size is out of range, `channels` is neither 3 nor 4, or the length
 * (the view's byteLength) is not width * height * channels
 */
export function recolour<T extends Pixels>(pixels: T, options: ImageOptions): T;

/** Recolours `pixels` itself and returns it; throws as `recolour` does. */
export function recolourInPlace<T extends Pixels>(pixels: T, options: ImageOptions): T;

/** Which of the module's pixel paths this engine runs. */
export const pixelPath: 'simd128' | 'table';

/** The filter on one instance of the module: for running on bytes of a build of your choice. */
export class Recolourer {
  constructor(instance: WebAssembly.Instance);
  readonly pixelPath: string;
  recolour<T extends Pixels>(pixels: T, options: ImageOptions): T;
  recolourInPlace<T extends Pixels>(pixels: T, options: ImageOptions): T;
  /**
   * Releases the module's filter object and buffers; the Recolourer cannot be used afterwards.
   * @throws {Error} when called from an onProgress of this Recolourer's own call
   */
  dispose(): void;
}

/** A Recolourer on a new instance of the module whose bytes (tarnvik.wasm or tarnvik-simd.wasm) are given. */
export function createRecolourer(wasmBytes: BufferSource): Promise<Recolourer>;
