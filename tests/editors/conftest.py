"""Shared by the suites of the applications people edit in: the test images (made here, small),
what the tarnvik command makes of each, the build's Python package and a folder per test."""

import os
import shutil
import signal
import subprocess

import numpy as np
import pytest
from PIL import Image

SOURCE_DIR = os.environ["TARNVIK_SOURCE_DIR"]
BUILD_DIR = os.environ["TARNVIK_BUILD_DIR"]
COMMAND = os.environ["TARNVIK_COMMAND"]
PYTHON_PACKAGE_DIR = os.path.join(BUILD_DIR, "python")
# The applications run Python scripts with the python3 on PATH: Debian's, not another that
# comes first here.
SYSTEM_PATH = "/usr/bin:/bin"


def _pixels(height, width, channels, seed):
    """Every kind of pixel a filter can get wrong: random colours, greys, the extremes, and
    alpha from fully transparent to opaque."""
    pixels = np.random.default_rng(seed).integers(0, 256, (height, width, channels), np.uint8)
    pixels[0, :, :3] = np.arange(width, dtype=np.uint8)[:, None] * 7  # greys
    pixels[1, :4, :3] = [[0, 0, 0], [255, 255, 255], [255, 0, 0], [0, 255, 128]]
    return pixels


def make_images(folder):
    """The test images by name: an 8-bit PNG with alpha, a JPEG, a 16-bit PNG and a grey PNG."""
    pixels = _pixels(23, 37, 4, 1)
    Image.fromarray(pixels, "RGBA").save(os.path.join(folder, "alpha.png"))
    Image.fromarray(_pixels(30, 40, 3, 2), "RGB").save(os.path.join(folder, "photo.jpg"), quality=90)
    Image.fromarray(pixels[..., 0], "L").save(os.path.join(folder, "grey.png"))
    subprocess.run(["vips", "colourspace", os.path.join(folder, "alpha.png"),
                    os.path.join(folder, "deep.png"), "rgb16"], check=True)
    return {name: os.path.join(folder, name) for name in ("alpha.png", "photo.jpg", "grey.png", "deep.png")}


def command_output(source, folder):
    """The tarnvik command's PNG of SOURCE, as an array."""
    target = os.path.join(folder, "command-" + os.path.basename(source) + ".png")
    subprocess.run([COMMAND, source, target], check=True, capture_output=True)
    return np.asarray(Image.open(target))


def same_pixels(actual, expected):
    """Compares colour and alpha pixel for pixel; a grey image counts as RGB, one without alpha
    as opaque. Returns the number of pixels that differ."""
    def rgba(pixels):
        if pixels.ndim == 2:
            pixels = np.stack([pixels] * 3, axis=2)
        if pixels.shape[2] == 4:
            return pixels
        return np.concatenate([pixels, np.full(pixels.shape[:2] + (1,), 255, np.uint8)], axis=2)
    assert actual.shape[:2] == expected.shape[:2]
    return int((rgba(actual) != rgba(expected)).any(axis=2).sum())


@pytest.fixture(scope="session")
def session_dir():
    path = os.path.join(os.environ["TARNVIK_TEST_DIR"], os.environ.get("TARNVIK_SUITE", "suite"))
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


@pytest.fixture(scope="session")
def images(session_dir):
    folder = os.path.join(session_dir, "images")
    os.makedirs(folder)
    return make_images(folder)


def run_bounded(command, timeout, **options):
    """subprocess.run in a process group of its own, all of which is killed when TIMEOUT runs
    out (an application waiting on a dialog, with its Xvfb), which then fails the test."""
    with subprocess.Popen(command, start_new_session=True, text=True, stdout=options.pop("stdout", subprocess.PIPE),
                          stderr=subprocess.PIPE, **options) as process:
        try:
            stdout, stderr = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            pytest.fail(f"{command[:4]} did not end within {timeout} s")
    return subprocess.CompletedProcess(command, process.returncode, stdout, stderr)


def in_a_display(command):
    """COMMAND under a virtual X display and a session bus of its own, both gone when it ends
    (else Qt and GTK start a bus that outlives the test); no accessibility bus."""
    return ["dbus-run-session", "--", "xvfb-run", "-a"] + command


def tree(folder):
    """Every path under FOLDER with its kind, to compare before and after."""
    return sorted((os.path.relpath(os.path.join(root, name), folder), kind)
                  for root, dirs, files in os.walk(folder)
                  for kind, names in (("dir", dirs), ("file", files)) for name in names)
