// The page's worker: decodes the file as its own pixels (no colour-space conversion unless the
// sRGB switch asks for it, no premultiplication), recolours them with the tarnvik package, reports progress, and encodes the
// result when asked, all off the page's main thread.

// Loaded while the first message may already be on its way: the handler below is set at once, so
// that no message arrives before there is one (a static import would wait for the modules).
const tarnvik = import('./tarnvik/tarnvik.js');
const decoding = import('./decode_image.js');
const png = import('./png_file.js');
const profiles = import('./icc_profile.js');

// Progress messages at most this often: a 24-megapixel image has hundreds of bands.
const PROGRESS_INTERVAL_MS = 50;
// Images are shown at most this many pixels on their long side (saved files are full size): a
// browser without a GPU paints a 24-megapixel canvas on the main thread, for over 100 ms.
const SHOWN_SIDE = 2560;

// A bitmap of the image to show: the same pixels, or scaled down to SHOWN_SIDE. Shown pixels may
// be premultiplied; saved files are made from the image itself.
function shown(image) {
  const { width, height } = image;
  const scale = SHOWN_SIDE / Math.max(width, height);
  if (scale >= 1) return createImageBitmap(image);
  return createImageBitmap(image, {
    resizeWidth: Math.max(1, Math.round(width * scale)), resizeHeight: Math.max(1, Math.round(height * scale)),
    resizeQuality: 'high',
  });
}

// Formats a browser may read, by MIME type, for the message on a file this one cannot decode.
const FORMATS = { 'image/png': 'PNG', 'image/jpeg': 'JPEG', 'image/gif': 'GIF', 'image/webp': 'WebP',
  'image/avif': 'AVIF', 'image/bmp': 'BMP', 'image/x-icon': 'ICO', 'image/jxl': 'JPEG XL', 'image/tiff': 'TIFF' };

async function formatsRead() {
  if (typeof ImageDecoder === 'undefined') return 'PNG, JPEG, GIF, WebP and BMP';
  const read = [];
  for (const [type, name] of Object.entries(FORMATS)) if (await ImageDecoder.isTypeSupported(type)) read.push(name);
  return read.length > 1 ? `${read.slice(0, -1).join(', ')} and ${read.at(-1)}` : read.join('');
}

const isTiff = async (file) => ['II*\0', 'MM\0*'].includes(String.fromCharCode(...new Uint8Array(await file.slice(0, 4).arrayBuffer())));

// The decoded file; a TIFF that does not decode is named as such, with what this browser reads.
async function decoded(decodeImage, file, srgb) {
  try {
    return await decodeImage(file, { srgb });
  } catch (error) {
    if (!(await isTiff(file))) throw error;
    throw new Error(`browsers do not read TIFF files; this one reads ${await formatsRead()}. ` +
      'Convert it to one of those first (the tarnvik command reads TIFF)');
  }
}

let result = null;  // the recoloured image, kept for saving: { image, name, profile }
let latest = 0;     // the last file opened: one opened while another decodes replaces it

// The sRGB profile a converted image is saved with (libvips', which the tarnvik command writes).
const srgbProfile = () => fetch(new URL('./srgb.icc', import.meta.url)).then((answer) => answer.arrayBuffer())
  .then((bytes) => new Uint8Array(bytes));

async function open(file, srgb) {
  const opened = ++latest;
  const [{ pixelPath, recolourInPlace }, { decodeImage }, { profileOf, profileName }] =
    await Promise.all([tarnvik, decoding, profiles]);
  const [image, own] = await Promise.all([decoded(decodeImage, file, srgb), profileOf(file).catch(() => null)]);
  if (opened !== latest) return;
  // Converted, the pixels are sRGB whatever the file's profile said: they are saved tagged so.
  const profile = srgb ? await srgbProfile() : own;
  const conversion = srgb && own ? `converted from ${profileName(own)} to sRGB` : '';
  const { width, height } = image;
  const before = await shown(image);
  if (opened !== latest) return before.close();
  postMessage({ type: 'before', bitmap: before, name: file.name, width, height }, [before]);

  let reported = 0;
  const start = performance.now();
  recolourInPlace(image.data, {
    width, height, channels: 4,
    onProgress(fraction) {
      const now = performance.now();
      if (now - reported < PROGRESS_INTERVAL_MS) return;
      reported = now;
      postMessage({ type: 'progress', fraction });
    },
  });
  const milliseconds = performance.now() - start;
  result = { image, name: file.name.replace(/\.[^.]*$/, '') + '-blue', profile };
  const after = await shown(image);
  if (opened !== latest) return after.close();
  postMessage({ type: 'after', bitmap: after, name: file.name, width, height, milliseconds, path: pixelPath, conversion },
    [after]);
}

// PNG from the pixels themselves; JPEG (which has no alpha) through a canvas's encoder. Either
// carries the input's ICC profile when it had one, since the pixels are still in its colour
// space; converted to sRGB, the sRGB profile.
async function encode(image, format, quality, profile) {
  if (format === 'image/png') return (await png).pngFile(image.data, image.width, image.height, profile);
  const canvas = new OffscreenCanvas(image.width, image.height);
  canvas.getContext('2d').putImageData(image, 0, 0);
  const jpeg = await canvas.convertToBlob({ type: format, quality });
  return profile ? (await profiles).jpegWithProfile(jpeg, profile) : jpeg;
}

async function save({ format, quality }) {
  if (!result) return;
  const { image, name, profile } = result;
  const blob = await encode(image, format, quality, profile);
  postMessage({ type: 'saved', blob, name: name + (format === 'image/png' ? '.png' : '.jpg') });
}

self.onmessage = async ({ data }) => {
  try {
    if (data.type === 'open') await open(data.file, data.srgb);
    else if (data.type === 'save') await save(data);
  } catch (error) {
    postMessage({ type: 'error', message: String(error?.message ?? error) });
  }
};
