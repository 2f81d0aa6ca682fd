// Decodes an image file into its own RGBA pixels (an ImageData): unpremultiplied, without
// colour-space conversion (or, when asked, converted by the browser from its profile to sRGB). WebCodecs' ImageDecoder gives them exactly. A 2D canvas stores
// premultiplied pixels, which changes the colour of semi-transparent ones, so it serves only where
// ImageDecoder is missing, cannot decode the file, gives no RGB bytes, or the image is stored turned.

// The frame formats whose bytes are the pixels, 8 bits a channel: whether red and blue are
// swapped, and whether the fourth byte is padding rather than alpha.
const RGB_FORMATS = {
  RGBA: { bgr: false, padded: false }, RGBX: { bgr: false, padded: true },
  BGRA: { bgr: true, padded: false }, BGRX: { bgr: true, padded: true },
};

// JPEG has no alpha, so the canvas is exact for it; ImageDecoder would give YUV planes.
const CANVAS_TYPES = new Set(['image/jpeg']);

async function viaImageDecoder(file) {
  const type = file.type;
  if (typeof ImageDecoder === 'undefined' || !type || CANVAS_TYPES.has(type)) return null;
  if (!(await ImageDecoder.isTypeSupported(type))) return null;
  const decoder = new ImageDecoder({ data: file.stream(), type, colorSpaceConversion: 'none' });
  const frame = await decoder.decode({ frameIndex: 0 }).then(({ image }) => image, () => null);
  try {
    const format = frame && RGB_FORMATS[frame.format];
    // A turned image (EXIF orientation) comes unturned here; the canvas shows it upright.
    if (!format || frame.rotation !== 0 || frame.flip !== false) return null;
    const { width, height } = frame.visibleRect;
    // copyTo with a format to convert to goes through premultiplied pixels: only the frame's own.
    const data = new Uint8ClampedArray(width * height * 4);
    await frame.copyTo(data, { layout: [{ offset: 0, stride: width * 4 }] });
    if (format.bgr)
      for (let i = 0; i < data.length; i += 4) {
        const red = data[i + 2];
        data[i + 2] = data[i];
        data[i] = red;
      }
    if (format.padded) for (let i = 3; i < data.length; i += 4) data[i] = 255;
    return new ImageData(data, width, height);
  } finally {
    frame?.close();
    decoder.close();
  }
}

async function viaCanvas(file, colorSpaceConversion) {
  const bitmap = await createImageBitmap(file, { colorSpaceConversion, premultiplyAlpha: 'none' });
  const { width, height } = bitmap;
  const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return context.getImageData(0, 0, width, height);
}

// The file's first frame as an ImageData of unpremultiplied RGBA; with `srgb`, converted by the
// browser into the canvas's sRGB (ImageDecoder hands frames over unconverted whatever it is asked,
// so the canvas decodes then, and semi-transparent pixels go through its premultiplied storage).
export async function decodeImage(file, { srgb = false } = {}) {
  if (srgb) return viaCanvas(file, 'default');
  return (await viaImageDecoder(file)) ?? viaCanvas(file, 'none');
}
