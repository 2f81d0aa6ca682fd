// PNG files from unpremultiplied RGBA pixels, every byte kept: a canvas's encoder is given
// premultiplied pixels, which changes the colour of semi-transparent ones. The compression is the
// browser's (CompressionStream's zlib stream); this file writes only PNG's rows and chunks.

import { pngProfileChunk } from './icc_profile.js';

const SIGNATURE = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);
// About this many bytes of rows go to the compressor at a time.
const BAND_BYTES = 1 << 22;
// Each row's filter: every byte less the one above it, which shrinks photos by about a third.
const FILTER_UP = 2;

let crcTable = null;
function crc32(crc, bytes) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c;
    }
  }
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

// A chunk as Blob parts: length and type, the data, and the CRC of type and data.
function chunk(type, data) {
  const head = new Uint8Array(8), tail = new Uint8Array(4);
  new DataView(head.buffer).setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) head[4 + i] = type.charCodeAt(i);
  new DataView(tail.buffer).setUint32(0, (crc32(crc32(~0, head.subarray(4)), data) ^ ~0) >>> 0);
  return [head, data, tail];
}

function isOpaque(pixels) {
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 255) return false;
  return true;
}

// The image's rows, filtered, in bands: RGBA, or RGB when every pixel is opaque.
function* filteredBands(pixels, width, height, channels) {
  const rowBytes = width * channels, rowsPerBand = Math.max(1, Math.floor(BAND_BYTES / (rowBytes + 1)));
  let above = new Uint8Array(rowBytes), row = new Uint8Array(rowBytes);
  for (let top = 0; top < height; top += rowsPerBand) {
    const rows = Math.min(rowsPerBand, height - top), band = new Uint8Array(rows * (rowBytes + 1));
    for (let y = 0; y < rows; ++y) {
      const start = (top + y) * width * 4;
      if (channels === 4) row = pixels.subarray(start, start + rowBytes);
      else for (let i = 0, j = start; i < rowBytes; i += 3, j += 4) {
        row[i] = pixels[j];
        row[i + 1] = pixels[j + 1];
        row[i + 2] = pixels[j + 2];
      }
      const out = y * (rowBytes + 1) + 1;
      band[out - 1] = FILTER_UP;
      for (let i = 0; i < rowBytes; ++i) band[out + i] = row[i] - above[i];
      [above, row] = [row, above];
    }
    yield band;
  }
}

// A PNG (8 bits a channel, RGBA or RGB) of width x height RGBA pixels, as a Blob, carrying
// `profile` (ICC profile bytes) when one is given.
export async function pngFile(pixels, width, height, profile = null) {
  const channels = isOpaque(pixels) ? 3 : 4;
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header[8] = 8;                         // bits a sample
  header[9] = channels === 4 ? 6 : 2;    // RGBA or RGB; compression, filters, interlace all 0
  const compressor = new CompressionStream('deflate');
  const compressed = new Response(compressor.readable).arrayBuffer();
  const writer = compressor.writable.getWriter();
  for (const band of filteredBands(pixels, width, height, channels)) await writer.write(band);
  await writer.close();
  const colour = profile ? chunk('iCCP', await pngProfileChunk(profile)) : [];
  const parts = [SIGNATURE, ...chunk('IHDR', header), ...colour, ...chunk('IDAT', new Uint8Array(await compressed)),
    ...chunk('IEND', new Uint8Array(0))];
  return new Blob(parts, { type: 'image/png' });
}
