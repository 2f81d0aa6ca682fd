"""Every wrong argument raises TypeError or ValueError naming what is wrong, and nothing is
written: neither the input nor `out` changes."""

import os
import subprocess
import sys

import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided
from PIL import Image

import tarnvik


def rgb(height=4, width=5, channels=3):
    return np.arange(height * width * channels, dtype=np.uint32).reshape(height, width, channels).astype(np.uint8)


def read_only(array):
    array.flags.writeable = False
    return array


# Images larger than the filter takes are one pixel repeated; `out` may be the input itself.
HUGE_PIXEL = np.array([1, 2, 3], np.uint8)
SELF = object()


def huge(height, width):
    return as_strided(HUGE_PIXEL, (height, width, 3), (0, 0, 1))

# (name, the array, keyword arguments, the error, words of its message)
CASES = [
    ("a list", [[[1, 2, 3]]], {}, TypeError, "numpy.ndarray, not list"),
    ("float pixels", rgb().astype(np.float32), {}, TypeError, "dtype uint8, not float32"),
    ("16-bit pixels", rgb().astype(np.uint16), {}, TypeError, "dtype uint8, not uint16"),
    ("one axis", np.zeros(12, np.uint8), {}, ValueError, "not (12,)"),
    ("two channels", rgb(channels=2), {}, ValueError, "not (4, 5, 2)"),
    ("five channels", rgb(channels=5), {}, ValueError, "not (4, 5, 5)"),
    ("four axes", np.zeros((2, 2, 3, 1), np.uint8), {}, ValueError, "not (2, 2, 3, 1)"),
    ("rows too wide", huge(1, (1 << 24) + 1), {}, ValueError, "rows of 16777217 pixels are wider than the filter takes"),
    ("too many rows", huge((1 << 24) + 1, 1), {}, ValueError, "of 16777217 rows is taller than the filter takes"),
    ("too many pixels", huge((1 << 15) + 1, (1 << 15) + 1), {}, ValueError, "pixels is larger than the filter takes"),
    ("order not a name", rgb(), {"order": 3}, TypeError, "order must be a str"),
    ("unknown order", rgb(), {"order": "XYZ"}, ValueError, "not 'XYZ'"),
    ("order in lower case", rgb(), {"order": "rgb"}, ValueError, "not 'rgb'"),
    ("alpha order on three channels", rgb(), {"order": "BGRA"}, ValueError, "'BGRA' has alpha"),
    ("threads a string", rgb(), {"threads": "2"}, TypeError, "threads must be an int or None, not str"),
    ("threads a bool", rgb(), {"threads": True}, TypeError, "not bool"),
    ("threads a float", rgb(), {"threads": 2.0}, TypeError, "not float"),
    ("no threads", rgb(), {"threads": 0}, ValueError, "at least 1, not 0"),
    ("negative threads", rgb(), {"threads": -3}, ValueError, "at least 1, not -3"),
    ("out a list", rgb(), {"out": [0]}, TypeError, "out must be a numpy.ndarray or None, not list"),
    ("out of floats", rgb(), {"out": np.zeros((4, 5, 3), np.float64)}, TypeError, "out must have dtype uint8"),
    ("out of another shape", rgb(), {"out": np.zeros((5, 4, 3), np.uint8)}, ValueError,
     "out has shape (5, 4, 3), the array (4, 5, 3)"),
    ("out with alpha", rgb(), {"out": np.zeros((4, 5, 4), np.uint8)}, ValueError, "out has shape (4, 5, 4)"),
    ("out read-only", rgb(), {"out": read_only(np.zeros((4, 5, 3), np.uint8))}, ValueError, "out is read-only"),
    ("out sharing memory", rgb(), {"out": as_strided(np.zeros(15, np.uint8), (4, 5, 3), (0, 3, 1))}, ValueError,
     "share memory (strides (0, 3, 1) for shape (4, 5, 3))"),
    ("out overlapping itself through its strides", rgb(),
     {"out": as_strided(np.zeros(64, np.uint8), (4, 5, 3), (3, 3, 1))}, ValueError, "share memory"),
    ("out whose channels overlap", rgb(), {"out": as_strided(np.zeros(64, np.uint8), (4, 5, 3), (15, 3, 2))},
     ValueError, "share memory"),
    ("out whose rows overlap backwards", rgb(),
     {"out": as_strided(np.zeros(64, np.uint8)[40:], (4, 5, 3), (-10, 3, 1))}, ValueError, "share memory"),
    ("in place on a read-only input", read_only(rgb()), {"out": SELF}, ValueError, "out is read-only"),
]


@pytest.mark.parametrize("name, array, arguments, error, words", CASES, ids=[case[0] for case in CASES])
def test_wrong_arguments_write_nothing(name, array, arguments, error, words):
    arguments = dict(arguments)
    if arguments.get("out") is SELF:
        arguments["out"] = array
    # The huge images are one pixel in memory: that pixel is what must stay.
    watched = HUGE_PIXEL if isinstance(array, np.ndarray) and np.shares_memory(array, HUGE_PIXEL) else array
    before = np.array(watched, copy=True)
    out = arguments.get("out")
    out_before = np.array(out, copy=True) if isinstance(out, np.ndarray) else None
    with pytest.raises(error) as raised:
        tarnvik.recolour(array, **arguments)
    assert words in str(raised.value)
    np.testing.assert_array_equal(np.asarray(watched), before)
    if out_before is not None:
        np.testing.assert_array_equal(out, out_before)


IMAGE_CASES = [
    ("not an image", np.zeros((2, 2, 3), np.uint8), TypeError, "PIL.Image.Image, not ndarray"),
    ("CMYK", Image.new("CMYK", (3, 2), (1, 2, 3, 4)), ValueError, "mode 'CMYK'"),
    ("float grey", Image.new("F", (3, 2), 0.5), ValueError, "mode 'F'"),
    ("YCbCr", Image.new("YCbCr", (3, 2)), ValueError, "mode 'YCbCr'"),
    ("premultiplied alpha", Image.new("RGBa", (3, 2)), ValueError, "mode 'RGBa'"),
    ("32-bit samples", Image.fromarray(np.array([[-5, 70000]], np.int32)), ValueError, "outside 0..65535"),
    ("rows too wide", Image.new("L", ((1 << 24) + 1, 1)), ValueError,
     "image rows of 16777217 pixels are wider than the filter takes"),
]


@pytest.mark.parametrize("name, image, error, words", IMAGE_CASES, ids=[case[0] for case in IMAGE_CASES])
def test_images_the_filter_does_not_take_are_refused_unchanged(name, image, error, words):
    before = image.tobytes() if isinstance(image, Image.Image) else image.copy()
    with pytest.raises(error) as raised:
        tarnvik.recolour_image(image)
    assert words in str(raised.value)
    after = image.tobytes() if isinstance(image, Image.Image) else image
    assert np.array_equal(np.frombuffer(after, np.uint8) if isinstance(after, bytes) else after,
                          np.frombuffer(before, np.uint8) if isinstance(before, bytes) else before)


def fifo(folder):
    path = os.path.join(folder, "fifo.so")
    os.mkfifo(path)
    return path


# Modules that cannot serve: how to make one, and the end of the ImportError that names it.
BAD_MODULES = {
    "a factory that gives no object": (lambda folder: os.environ["TARNVIK_NULL_MODULE"],
                                       lambda path: f"{path}: CreateInstance gave no filter object"),
    "a FIFO": (fifo, lambda path: f"cannot load the filter module {path}: it is not a regular file"),
    "a folder": (lambda folder: folder, lambda path: f"cannot load the filter module {path}: it is not a regular file"),
}


@pytest.mark.parametrize("name", BAD_MODULES)
def test_a_module_that_cannot_serve_is_named_by_import_error(name, work_dir):
    make, message = BAD_MODULES[name]
    module = make(work_dir)
    run = subprocess.run([sys.executable, "-c", "import numpy, tarnvik; tarnvik.recolour(numpy.zeros((2, 2, 3), numpy.uint8))"],
                         capture_output=True, text=True, env={**os.environ, "TARNVIK_MODULE": module}, timeout=30)
    assert run.returncode != 0
    assert "ImportError: " + message(module) in run.stderr, run.stderr
