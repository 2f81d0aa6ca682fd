"""The exact model for the OBS suites, from the C helper built from tests/exact_model.h."""

import ctypes
import os

import numpy as np
import pytest


@pytest.fixture(scope="session")
def reference():
    """reference[c]: the filter's red, green, blue for colour c = blue | green << 8 | red << 16."""
    helper = ctypes.CDLL(os.environ["TARNVIK_EXACT_REFERENCE"])
    bgr = np.empty((1 << 24, 3), np.uint8)
    helper.ReferenceAllColours(bgr.ctypes.data_as(ctypes.c_void_p))
    return bgr[:, ::-1].copy()
