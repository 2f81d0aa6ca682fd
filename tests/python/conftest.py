"""Shared by the Python suites: the exact model's result for every colour (from the C helper
built from tests/exact_model.h), the command, and a folder per test in the build tree."""

import ctypes
import os
import shutil

import numpy as np
import pytest


@pytest.fixture(scope="session")
def reference():
    """reference[c] is the filter's blue, green, red for colour c = blue | green << 8 | red << 16."""
    helper = ctypes.CDLL(os.environ["TARNVIK_EXACT_REFERENCE"])
    table = np.empty((1 << 24, 3), np.uint8)
    helper.ReferenceAllColours(table.ctypes.data_as(ctypes.c_void_p))
    return table


def expected(reference, array, order="RGB"):
    """What recolour(array, order) must give, worked out from the reference table."""
    if array.ndim == 2:
        return array.copy()  # greys stay
    red, blue = (0, 2) if order.startswith("RGB") else (2, 0)
    index = (array[..., blue].astype(np.uint32) | array[..., 1].astype(np.uint32) << 8
             | array[..., red].astype(np.uint32) << 16)
    out = array.copy()
    bgr = reference[index]
    out[..., blue], out[..., 1], out[..., red] = bgr[..., 0], bgr[..., 1], bgr[..., 2]
    return out


@pytest.fixture
def work_dir(request):
    """An empty folder for this test under the build tree, kept after a failure to look at."""
    path = os.path.join(os.environ["TARNVIK_TEST_DIR"], request.node.name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


@pytest.fixture(scope="session")
def command():
    return os.environ["TARNVIK_COMMAND"]
