// The filter on RGB and RGBA pixel buffers through one instance of tarnvik.wasm: the pixels go in
// bands through the module's memory (packed into the filter's rows, recoloured, unpacked with
// alpha kept), so that any size runs in a few megabytes and large images can report progress.

// About this many bytes of pixels per band: with its filter rows it stays in a core's own cache
// on the way through (on 4096 x 4096 RGBA a few per cent faster than bands of 1 MB).
const BAND_BYTES = 1 << 18;
// One row of the widest image must fit the module's memory twice over (pixels and filter rows).
const MAX_WIDTH = 1 << 26;
const PATH_NAMES = ['scalar', 'table', 'avx2', 'simd128', 'neon'];

// The view's own extent, read through the typed array getters themselves: an own `length` or
// `byteLength` property on the object (or a subclass's getter) cannot make it look larger.
const typedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
const getter = (name) => Object.getOwnPropertyDescriptor(typedArrayPrototype, name).get;
const bufferOf = getter('buffer'), byteOffsetOf = getter('byteOffset'), byteLengthOf = getter('byteLength');
const bytesOf = (pixels) =>
  new Uint8Array(bufferOf.call(pixels), byteOffsetOf.call(pixels), byteLengthOf.call(pixels));

function checkDimension(name, value, max) {
  if (typeof value !== 'number' || !Number.isInteger(value))
    throw new TypeError(`${name} must be an integer number of pixels, not ${String(value)}`);
  if (value < 1 || value > max) throw new RangeError(`${name} must be from 1 to ${max}, not ${value}`);
}

// The image's size and channels, checked against the buffer.
function imageOf(pixels, options) {
  if (!(pixels instanceof Uint8Array || pixels instanceof Uint8ClampedArray))
    throw new TypeError('pixels must be a Uint8Array, Uint8ClampedArray or Buffer of 8-bit samples');
  if (options === null || typeof options !== 'object')
    throw new TypeError('the second argument must be an object {width, height, channels}');
  const { width, height, channels } = options;
  checkDimension('width', width, MAX_WIDTH);
  checkDimension('height', height, 2 ** 31 - 1);
  if (typeof channels !== 'number' || !Number.isInteger(channels))
    throw new TypeError(`channels must be 3 (RGB) or 4 (RGBA), not ${String(channels)}`);
  if (channels === 1 || channels === 2)
    throw new RangeError(`channels must be 3 (RGB) or 4 (RGBA), not ${channels}: grey${channels === 2 ? ' with alpha' : ''} ` +
      "is not taken; make it RGB first (with sharp, .toColourspace('srgb') before .raw())");
  if (channels !== 3 && channels !== 4) throw new RangeError(`channels must be 3 (RGB) or 4 (RGBA), not ${channels}`);
  const needed = width * height * channels;
  const length = byteLengthOf.call(pixels);
  if (length !== needed)
    throw new RangeError(`pixels has ${length} bytes, but ${width} x ${height} pixels of ${channels} channels take ${needed}`);
  const onProgress = options.onProgress;
  if (onProgress !== undefined && typeof onProgress !== 'function')
    throw new TypeError('onProgress must be a function');
  return { width, height, channels, onProgress };
}

function newBufferLike(pixels) {
  const length = byteLengthOf.call(pixels);
  const NodeBuffer = globalThis.Buffer;
  if (NodeBuffer && NodeBuffer.isBuffer(pixels)) return NodeBuffer.allocUnsafe(length);
  return new pixels.constructor(length);
}

export class Recolourer {
  // `instance`: an instantiated tarnvik.wasm (see createRecolourer).
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize?.();
    this.filter = this.exports.tarnvik_create();
    if (this.filter === 0) throw new Error('tarnvik.wasm could not make a filter object');
    this.pixelPath = PATH_NAMES[this.exports.tarnvik_pixel_path()] ?? 'unknown';
    this.pixelsAt = this.rowsAt = 0;
    this.pixelBytes = this.rowBytes = 0;
    this.busy = false;
  }

  // A new buffer of the same kind holding the recoloured pixels; `pixels` is left as it was.
  recolour(pixels, options) {
    const image = imageOf(pixels, options);
    const result = newBufferLike(pixels);
    this.run(pixels, result, image);
    return result;
  }

  // Recolours `pixels` itself and returns it.
  recolourInPlace(pixels, options) {
    this.run(pixels, pixels, imageOf(pixels, options));
    return pixels;
  }

  // Frees the filter object and the module's buffers; the object is unusable afterwards.
  dispose() {
    if (this.busy) throw new Error('dispose was called from onProgress, while recolour runs; call it afterwards');
    this.release();
    this.exports.tarnvik_delete(this.filter);
    this.filter = 0;
  }

  run(source, destination, { width, height, channels, onProgress }) {
    if (this.busy) throw new Error('recolour was called again from its own onProgress');
    if (this.filter === 0) throw new Error('this Recolourer has been disposed');
    // Plain byte views of the real extent: copies between arrays of one element type are plain
    // memory copies (canvases hand out Uint8ClampedArray).
    source = bytesOf(source);
    destination = bytesOf(destination);
    this.busy = true;
    try {
      const rowBytes = width * channels;
      const bandRows = Math.max(1, Math.min(height, Math.floor(BAND_BYTES / rowBytes)));
      const filterStride = this.exports.tarnvik_filter_stride(width);
      this.reserve(bandRows * rowBytes, bandRows * filterStride);
      const { exports, filter, pixelsAt, rowsAt } = this;
      for (let row = 0; row < height; row += bandRows) {
        const rows = Math.min(bandRows, height - row);
        const start = row * rowBytes, end = start + rows * rowBytes;
        // The memory's buffer is fetched anew each band: growing the memory replaces it.
        const memory = new Uint8Array(exports.memory.buffer);
        memory.set(source.subarray(start, end), pixelsAt);
        exports.tarnvik_pack(pixelsAt, rowBytes, channels, width, rows, rowsAt);
        exports.tarnvik_process(filter, width, rows, rowsAt, rowsAt);
        exports.tarnvik_unpack(rowsAt, channels, width, rows, pixelsAt, rowBytes);
        destination.set(memory.subarray(pixelsAt, pixelsAt + (end - start)), start);
        if (onProgress) onProgress((row + rows) / height);
      }
    } finally {
      this.busy = false;
    }
  }

  // Room in the module's memory for one band of pixels and its filter rows. Addresses come back
  // as signed 32-bit numbers: >>> 0 reads those past 2 GB right.
  reserve(pixelBytes, rowBytes) {
    if (pixelBytes <= this.pixelBytes && rowBytes <= this.rowBytes) return;
    this.release();
    this.pixelsAt = this.exports.tarnvik_malloc(pixelBytes) >>> 0;
    this.rowsAt = this.exports.tarnvik_malloc(rowBytes) >>> 0;
    if (this.pixelsAt === 0 || this.rowsAt === 0) {
      this.release();
      throw new RangeError(`the image's rows do not fit in WebAssembly memory (${pixelBytes + rowBytes} bytes)`);
    }
    this.pixelBytes = pixelBytes;
    this.rowBytes = rowBytes;
  }

  release() {
    if (this.pixelsAt) this.exports.tarnvik_free(this.pixelsAt);
    if (this.rowsAt) this.exports.tarnvik_free(this.rowsAt);
    this.pixelsAt = this.rowsAt = 0;
    this.pixelBytes = this.rowBytes = 0;
  }
}

// A Recolourer on its own instance of the module whose bytes are given.
export async function createRecolourer(wasmBytes) {
  const { instance } = await WebAssembly.instantiate(wasmBytes, {});
  return new Recolourer(instance);
}
