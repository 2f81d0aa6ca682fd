"""recolour_image(image, srgb=True) against `tarnvik --srgb` on the same files: the same bytes,
the same profile, the same note."""

import os
import subprocess
import warnings

import numpy as np
import pytest
from PIL import Image

import tarnvik
from tarnvik.colour_profiles import srgb_profile

PROFILES = {
    "Adobe RGB": "/usr/share/color/icc/colord/AdobeRGB1998.icc",
    "ProPhoto": "/usr/share/color/icc/colord/ProPhotoRGB.icc",
    "Display P3": "p3",  # libvips' own
}


def tagged(work_dir, profile, mode):
    """Noise taken as sRGB, converted into `profile` and tagged with it by libvips."""
    plain, tagged_path = os.path.join(work_dir, "plain.png"), os.path.join(work_dir, "tagged.png")
    channels = {"RGB": 3, "RGBA": 4}[mode]
    noise = np.random.default_rng(11).integers(0, 256, (37, 53, channels), np.uint8)
    Image.fromarray(noise, mode).save(plain)
    subprocess.run(["vips", "icc_transform", plain, tagged_path, profile, "--input-profile", "srgb"], check=True)
    return tagged_path


def recoloured(image, **options):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = tarnvik.recolour_image(image, **options)
    return result, [str(warning.message) for warning in caught]


@pytest.mark.parametrize("mode", ["RGB", "RGBA"])
@pytest.mark.parametrize("name", PROFILES)
def test_the_commands_bytes_profile_and_note(name, mode, work_dir, command):
    source = tagged(work_dir, PROFILES[name], mode)
    target = os.path.join(work_dir, "out.png")
    run = subprocess.run([command, "--srgb", source, target], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    result, notes = recoloured(Image.open(source), srgb=True)
    by_command = Image.open(target)
    assert result.mode == by_command.mode == mode
    np.testing.assert_array_equal(np.asarray(result), np.asarray(by_command))
    assert result.info["icc_profile"] == by_command.info["icc_profile"] == srgb_profile()
    (line,) = run.stderr.splitlines()
    assert notes == [line.split(": ", 2)[2].replace("(--srgb)", "(srgb=True)")]


def test_without_it_the_values_and_profile_stay(work_dir):
    image = Image.open(tagged(work_dir, PROFILES["Adobe RGB"], "RGB"))
    result, notes = recoloured(image)
    assert notes == []
    assert result.info["icc_profile"] == image.info["icc_profile"]
    np.testing.assert_array_equal(np.asarray(result), np.asarray(recoloured(image.copy())[0]))


def test_untagged_colour_is_taken_as_srgb_and_grey_left_alone():
    colour = Image.fromarray(np.random.default_rng(2).integers(0, 256, (9, 7, 3), np.uint8))
    result, notes = recoloured(colour, srgb=True)
    assert notes == [] and result.info["icc_profile"] == srgb_profile()
    np.testing.assert_array_equal(np.asarray(result), np.asarray(tarnvik.recolour_image(colour)))
    grey = Image.fromarray(np.random.default_rng(2).integers(0, 256, (9, 7), np.uint8))
    grey.info["icc_profile"] = b"kept as it is"
    result, notes = recoloured(grey, srgb=True)
    assert notes == [] and result.info["icc_profile"] == b"kept as it is"
    np.testing.assert_array_equal(np.asarray(result), np.asarray(grey))
