"""recolour_image() on Pillow images: each mode gives what the tarnvik command makes of the same
pixels in a file, with the command's note as the warning; the image's info is carried over."""

import io
import os
import subprocess
import warnings

import numpy as np
import pytest
from PIL import Image

import tarnvik


def noise(height, width, channels, seed=3):
    shape = (height, width) if channels == 1 else (height, width, channels)
    return np.random.default_rng(seed).integers(0, 256, shape, np.uint8)


def palette(transparent):
    image = Image.fromarray(noise(30, 41, 3)).convert("P", palette=Image.ADAPTIVE, colors=200)
    if transparent:
        image.info["transparency"] = 5
    return image


# Images as Pillow has them, saved as PNG for the command.
IMAGES = {
    "RGB": lambda: Image.fromarray(noise(30, 41, 3)),
    "RGBA": lambda: Image.fromarray(noise(30, 41, 4), "RGBA"),
    "L": lambda: Image.fromarray(noise(30, 41, 1)),
    "LA": lambda: Image.fromarray(noise(30, 41, 2), "LA"),
    "P": lambda: palette(False),
    "P with a transparent colour": lambda: palette(True),
    "1": lambda: Image.fromarray(noise(30, 41, 1) > 127),
    "I;16": lambda: Image.fromarray((noise(30, 41, 1).astype(np.uint16) * 257 + 91)),
    "I from a 16-bit file": lambda: Image.open(io.BytesIO(saved_png(IMAGES["I;16"]()))),
}


def saved_png(image):
    data = io.BytesIO()
    image.save(data, "PNG")
    return data.getvalue()


@pytest.mark.parametrize("name", IMAGES)
def test_each_mode_as_the_command_makes_it(name, work_dir, command):
    image = IMAGES[name]()
    source, target = os.path.join(work_dir, "in.png"), os.path.join(work_dir, "out.png")
    with open(source, "wb") as file:
        file.write(saved_png(image))
    run = subprocess.run([command, source, target], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = tarnvik.recolour_image(image)
    by_command = Image.open(target)
    assert result.mode == by_command.mode
    np.testing.assert_array_equal(np.asarray(result), np.asarray(by_command))
    # The warning is the command's note, word for word, and only when the command gives one.
    notes = [line.split(": ", 2)[2] for line in run.stderr.splitlines()]
    assert [str(warning.message) for warning in caught] == notes
    assert all(warning.category is UserWarning for warning in caught)


def test_the_input_image_is_left_as_it_was():
    image = IMAGES["RGBA"]()
    before = image.tobytes()
    result = tarnvik.recolour_image(image)
    assert image.tobytes() == before and result is not image


def test_rgbx_keeps_its_padding_byte():
    pixels = noise(5, 6, 4)
    image = Image.frombytes("RGBX", (6, 5), pixels.tobytes())
    result = tarnvik.recolour_image(image)
    assert result.mode == "RGBX"
    out = np.frombuffer(result.tobytes(), np.uint8).reshape(5, 6, 4)
    np.testing.assert_array_equal(out[..., 3], pixels[..., 3])
    np.testing.assert_array_equal(out, tarnvik.recolour(pixels, "RGBA"))


def test_info_is_carried_over():
    # A JPEG with an ICC profile, EXIF and a resolution, as Pillow opens it.
    icc = bytes(range(256)) * 4
    exif = Image.Exif()
    exif[0x010F] = "Tarnvik test camera"  # Make
    exif[0x0112] = 6  # Orientation
    data = io.BytesIO()
    Image.fromarray(noise(16, 24, 3)).save(data, "JPEG", icc_profile=icc, exif=exif.tobytes(), dpi=(300, 300))
    image = Image.open(io.BytesIO(data.getvalue()))
    result = tarnvik.recolour_image(image)
    assert result.info["icc_profile"] == icc
    assert result.info["exif"] == image.info["exif"]
    assert result.info["dpi"] == image.info["dpi"]
    assert result.info == image.info
    assert result.getexif()[0x0112] == 6
    # And they go into the file Pillow saves from the result.
    saved = io.BytesIO()
    result.save(saved, "JPEG", icc_profile=result.info["icc_profile"], exif=result.info["exif"], dpi=result.info["dpi"])
    reopened = Image.open(io.BytesIO(saved.getvalue()))
    assert reopened.info["icc_profile"] == icc and reopened.getexif()[0x010F] == "Tarnvik test camera"


def test_a_palette_image_loses_only_its_transparency_entry():
    image = palette(True)
    image.info["dpi"] = (72, 72)
    with pytest.warns(UserWarning, match="palette image recoloured as 8-bit RGB"):
        result = tarnvik.recolour_image(image)
    assert result.mode == "RGBA" and "transparency" not in result.info and result.info["dpi"] == (72, 72)


@pytest.mark.parametrize("mode", ["RGB", "RGBA", "L", "LA", "P", "1", "I;16"])
@pytest.mark.parametrize("size", [(0, 4), (4, 0), (0, 0)])
def test_images_with_no_pixels_give_empty_images(mode, size):
    image = Image.new(mode, size)
    image.info["dpi"] = (72, 72)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the conversion notes are tested above
        result = tarnvik.recolour_image(image)
    assert result.size == size and result.info["dpi"] == (72, 72)
