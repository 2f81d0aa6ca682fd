"""recolour_image(): Pillow images through the filter, their modes taken as the tarnvik command
takes the same pixels from a file, their info (ICC profile, EXIF, DPI ...) carried over."""

import warnings

import numpy as np

from . import _tarnvik
from .arrays import _check_size, _recolour, _threads
from .colour_profiles import to_srgb

# Modes the filter takes as they are, and their layouts.
_LAYOUTS = {"RGB": _tarnvik.RGB, "RGBA": _tarnvik.RGBA, "RGBX": _tarnvik.RGBA, "L": _tarnvik.GREY,
            "LA": _tarnvik.GREY_ALPHA}
_PALETTE_NOTE = "palette image recoloured as 8-bit RGB"
_GREY16_NOTE = "16-bit grey image converted to 8-bit grey for the filter"


def _high_bytes(image):
    """16-bit grey (Pillow's I;16 modes, or I holding 16-bit samples, as Pillow reads 16-bit
    files) as 8-bit grey: the high byte of each sample, as the command keeps it."""
    samples = np.asarray(image)
    if image.mode == "I" and samples.size and (samples.min() < 0 or samples.max() > 0xFFFF):
        raise ValueError("Pillow mode 'I' with samples outside 0..65535 is not 16-bit grey; "
                         "scale it to L first")
    return (samples.astype(np.uint32) >> 8).astype(np.uint8)


def _for_filter(image):
    """The image's pixels as an array the filter takes, its Pillow mode, and the note on what
    was converted (None when nothing was)."""
    mode = image.mode
    if mode in _LAYOUTS:
        return np.asarray(image), mode, None
    if mode == "1":
        # A 1-bit file is read as 8-bit grey, with no note.
        return np.asarray(image.convert("L")), "L", None
    if mode in ("P", "PA"):
        alpha = mode == "PA" or "transparency" in image.info
        target = "RGBA" if alpha else "RGB"
        return np.asarray(image.convert(target)), target, _PALETTE_NOTE
    if mode in ("I;16", "I;16L", "I;16B", "I;16N", "I"):
        return _high_bytes(image), "L", _GREY16_NOTE
    raise ValueError(f"Pillow mode {mode!r} is not an image the filter takes (RGB, RGBA, L, LA, "
                     f"or P, 1, I;16 converted); convert it to RGB first")


def recolour_image(image, srgb=False):
    """Returns a new Pillow image with every pixel recoloured. RGB, RGBA, RGBX, L and LA go as
    they are; P and PA as RGB or RGBA, 1 as L, and 16-bit grey (I;16, or I from a 16-bit file)
    as L from the high byte of each sample, with a warning (through `warnings`) for what was
    converted, as the tarnvik command notes it; other modes raise ValueError. The image's info
    (ICC profile, EXIF, DPI and the rest) is carried over.

    srgb=True converts a colour image from its embedded ICC profile to sRGB first (Pillow's
    ImageCms, relative colorimetric) and tags the result sRGB, so that a colour-managed viewer
    shows hue 210 degrees, as `tarnvik --srgb` does, with a warning naming the profile; an image
    without a profile is taken as sRGB, and grey is left as it is."""
    from PIL import Image

    if not isinstance(image, Image.Image):
        raise TypeError(f"image must be a PIL.Image.Image, not {type(image).__name__}")
    _check_size((image.height, image.width), "image")
    if srgb:
        image, conversion = to_srgb(image)
        if conversion is not None:
            warnings.warn(conversion, stacklevel=2)
    pixels, mode, note = _for_filter(image)
    if note is not None:
        warnings.warn(note, stacklevel=2)
    if pixels.size == 0:
        result = Image.new(mode, image.size)
    else:
        pixels = np.ascontiguousarray(pixels)
        recoloured = np.empty_like(pixels)
        _recolour(pixels, _LAYOUTS[mode], recoloured, _threads(None, image.width * image.height))
        result = Image.frombytes(mode, image.size, recoloured.tobytes())
    info = dict(image.info)
    if mode != image.mode:
        info.pop("transparency", None)  # now in the alpha channel, or gone with the palette
    result.info = info
    return result
