"""recolour_image(image, srgb=True): an image converted from its embedded ICC profile to sRGB
through Pillow's ImageCms (lcms2) before the filter, as `tarnvik --srgb` converts a file.

srgb.icc (the kit's kit/srgb.icc) is the sRGB profile libvips 8.14 writes, made by lcms and free
of copyright: converting to it, and tagging the result with it, gives the command's very bytes."""

import io
import os

_SRGB_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "srgb.icc")
# Modes ImageCms converts, and the mode each comes out in.
_CONVERTED = {"RGB": "RGB", "RGBA": "RGBA", "RGBX": "RGB", "CMYK": "RGB", "P": "RGB", "PA": "RGBA"}


def srgb_profile():
    """The bytes of the sRGB profile a converted image is tagged with."""
    with open(_SRGB_PATH, "rb") as profile:
        return profile.read()


def to_srgb(image):
    """The image in sRGB tagged with srgb_profile(), and the note on the conversion (None when
    its values stay: no profile, taken as sRGB, or that very profile; grey is left as it is)."""
    from PIL import ImageCms

    embedded = image.info.get("icc_profile")
    srgb = srgb_profile()
    if image.mode not in _CONVERTED or not embedded or embedded == srgb:
        if image.mode in _CONVERTED:
            image = image.copy()
            image.info["icc_profile"] = srgb
        return image, None
    if image.mode in ("P", "PA"):
        image = image.convert("RGBA" if image.mode == "PA" or "transparency" in image.info else "RGB")
    source = ImageCms.ImageCmsProfile(io.BytesIO(embedded))
    name = ImageCms.getProfileDescription(source).strip() or "its unnamed profile"
    mode = _CONVERTED[image.mode]
    transform = ImageCms.buildTransform(source, ImageCms.ImageCmsProfile(_SRGB_PATH), image.mode, mode,
                                        renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
    converted = ImageCms.applyTransform(image, transform)
    converted.info = dict(image.info, icc_profile=srgb)
    return converted, f"converted from {name} to sRGB (srgb=True)"
