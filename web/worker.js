// The page's worker: decodes the file as its own pixels (no colour-space conversion, no
// premultiplication), recolours them with the tarnvik package, reports progress, and encodes the
// result when asked, all off the page's main thread.
import { pixelPath, recolourInPlace } from './tarnvik/tarnvik.js';

// Progress messages at most this often: a 24-megapixel image has about a hundred bands.
const PROGRESS_INTERVAL_MS = 50;
let result = null;  // the recoloured image, kept for saving: { canvas, name }

async function open(file) {
  const bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  postMessage({ type: 'before', bitmap, name: file.name }, [bitmap]);

  const image = context.getImageData(0, 0, width, height);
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
  context.putImageData(image, 0, 0);
  result = { canvas, name: file.name.replace(/\.[^.]*$/, '') + '-blue' };
  const shown = await createImageBitmap(canvas);
  postMessage({ type: 'after', bitmap: shown, name: file.name, milliseconds, path: pixelPath }, [shown]);
}

async function save({ format, quality }) {
  if (!result) return;
  const blob = await result.canvas.convertToBlob({ type: format, quality });
  postMessage({ type: 'saved', blob, name: result.name + (format === 'image/png' ? '.png' : '.jpg') });
}

self.onmessage = async ({ data }) => {
  try {
    if (data.type === 'open') await open(data.file);
    else if (data.type === 'save') await save(data);
  } catch (error) {
    postMessage({ type: 'error', message: String(error?.message ?? error) });
  }
};
