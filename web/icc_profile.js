// The ICC profile of a PNG, JPEG or WebP file, and that profile written into the PNG and JPEG
// files the page saves: the page recolours the file's own pixels, unconverted, so the saved file
// needs the input's profile for its colours to mean what the input's did. Browsers decode images
// but hand out no profile, so this reads the containers' chunks and segments for it.

const ICC_MARKER = 'ICC_PROFILE\0';
// Profile bytes in one JPEG APP2 segment: the 65,535 a segment holds, less its length, the
// marker text and the sequence bytes.
const JPEG_CHUNK = 65535 - 2 - ICC_MARKER.length - 2;

const text = (bytes, start, length) => String.fromCharCode(...bytes.subarray(start, start + length));

async function through(stream, bytes) {
  const transform = new stream('deflate');
  const result = new Response(transform.readable).arrayBuffer();
  const writer = transform.writable.getWriter();
  writer.write(bytes);
  writer.close();
  return new Uint8Array(await result);
}
const inflate = (bytes) => through(DecompressionStream, bytes);
const deflate = (bytes) => through(CompressionStream, bytes);

// PNG: the iCCP chunk before the first IDAT (a name, a NUL, method 0, a zlib stream).
async function pngProfile(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = view.getUint32(at), type = text(bytes, at + 4, 4), data = at + 8;
    if (type === 'IDAT' || data + length > bytes.length) return null;
    if (type === 'iCCP') {
      const nul = bytes.indexOf(0, data);
      if (nul < 0 || nul + 2 > data + length || bytes[nul + 1] !== 0) return null;
      return inflate(bytes.subarray(nul + 2, data + length));
    }
    at = data + length + 4;
  }
  return null;
}

// JPEG: the APP2 ICC_PROFILE segments before the first scan, joined in their sequence order.
function jpegProfile(bytes) {
  const parts = [];
  let count = 0;
  for (let at = 2; at + 4 <= bytes.length && bytes[at] === 0xff;) {
    const marker = bytes[at + 1];
    if (marker === 0xda || marker === 0xd9) break;
    const length = (bytes[at + 2] << 8) | bytes[at + 3], data = at + 4, end = at + 2 + length;
    if (length < 2 || end > bytes.length) return null;
    if (marker === 0xe2 && length >= 16 && text(bytes, data, ICC_MARKER.length) === ICC_MARKER) {
      const sequence = bytes[data + 12];
      count = bytes[data + 13];
      parts[sequence - 1] = bytes.subarray(data + 14, end);
    }
    at = end;
  }
  if (count === 0 || parts.length !== count || parts.includes(undefined)) return null;
  const profile = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((offset, part) => (profile.set(part, offset), offset + part.length), 0);
  return profile;
}

// WebP: the RIFF container's ICCP chunk.
function webpProfile(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 12; at + 8 <= bytes.length;) {
    const type = text(bytes, at, 4), length = view.getUint32(at + 4, true), data = at + 8;
    if (data + length > bytes.length) return null;
    if (type === 'ICCP') return bytes.slice(data, data + length);
    at = data + length + (length & 1);
  }
  return null;
}

// A profile's own name, from its description tag: ASCII in a version 2 'desc', UTF-16 in the first
// record of a version 4 'mluc'; "its unnamed profile" when it has none.
export function profileName(profile) {
  const view = new DataView(profile.buffer, profile.byteOffset, profile.byteLength);
  const tags = profile.length >= 132 ? view.getUint32(128) : 0;
  for (let i = 0; i < tags && 144 + 12 * i <= profile.length; ++i) {
    const entry = 132 + 12 * i;
    if (text(profile, entry, 4) !== 'desc') continue;
    const at = view.getUint32(entry + 4), size = view.getUint32(entry + 8);
    if (at + Math.max(size, 12) > profile.length) break;
    let name = '';
    if (text(profile, at, 4) === 'desc') {
      name = text(profile, at + 12, Math.min(view.getUint32(at + 8), size - 12)).replace(/\0.*$/s, '');
    } else if (text(profile, at, 4) === 'mluc' && size >= 28 && view.getUint32(at + 8) > 0) {
      const length = view.getUint32(at + 20), offset = view.getUint32(at + 24);
      for (let j = 0; j + 1 < length && at + offset + j + 1 < profile.length; j += 2)
        name += String.fromCharCode(view.getUint16(at + offset + j));
    }
    if (name.trim()) return name.trim();
  }
  return 'its unnamed profile';
}

// The profile `file` carries, or null (none, another format, or a damaged container).
export async function profileOf(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes.length > 8 && text(bytes, 1, 3) === 'PNG') return pngProfile(bytes);
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return jpegProfile(bytes);
  if (text(bytes, 0, 4) === 'RIFF' && text(bytes, 8, 4) === 'WEBP') return webpProfile(bytes);
  return null;
}

// The data of a PNG iCCP chunk for `profile`.
export async function pngProfileChunk(profile) {
  const name = new TextEncoder().encode('ICC profile\0\0');  // the name, its NUL, method 0
  const compressed = await deflate(profile);
  const data = new Uint8Array(name.length + compressed.length);
  data.set(name);
  data.set(compressed, name.length);
  return data;
}

const isProfileSegment = (bytes, at) =>
  bytes[at + 1] === 0xe2 && text(bytes, at + 4, ICC_MARKER.length) === ICC_MARKER;

// `jpeg` (a Blob) with `profile` in APP2 segments after its SOI and any APP0 (JFIF) segment, in
// place of a profile it had (a canvas's encoder writes one of its own).
export async function jpegWithProfile(jpeg, profile) {
  const bytes = new Uint8Array(await jpeg.arrayBuffer());
  const kept = [bytes.subarray(0, 2)];
  let at = 2, insert = 1;
  for (; at + 4 <= bytes.length && bytes[at] === 0xff && bytes[at + 1] !== 0xda; ) {
    const end = at + 2 + ((bytes[at + 2] << 8) | bytes[at + 3]);
    if (!isProfileSegment(bytes, at)) kept.push(bytes.subarray(at, end));
    if (bytes[at + 1] === 0xe0 && at === 2) insert = kept.length;
    at = end;
  }
  kept.push(bytes.subarray(at));
  const count = Math.ceil(profile.length / JPEG_CHUNK);
  const segments = [];
  for (let i = 0; i < count; ++i) {
    const part = profile.subarray(i * JPEG_CHUNK, (i + 1) * JPEG_CHUNK), length = 2 + ICC_MARKER.length + 2 + part.length;
    const head = new Uint8Array([0xff, 0xe2, length >> 8, length & 0xff, ...new TextEncoder().encode(ICC_MARKER), i + 1, count]);
    segments.push(head, part);
  }
  kept.splice(insert, 0, ...segments);
  return new Blob(kept, { type: 'image/jpeg' });
}
