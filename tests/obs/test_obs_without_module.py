"""The OBS plug-in without a usable module (none where TARNVIK_MODULE points, or one that makes
no filter object): OBS starts, the log says why, and the filter passes frames through."""

import os

import numpy as np
import pytest

from obs_checks import PLUGIN, WORK, all_colours_tile, filtered_input, save
from obs_session import Obs


@pytest.mark.parametrize("module", ["missing", "null"])
def test_frames_pass_through(module):
    path = {"missing": os.path.join(WORK, "nowhere", "Tarnvik.so"), "null": os.environ["TARNVIK_NULL_MODULE"]}[module]
    folder = os.path.join(WORK, f"{module}-module")
    session = Obs(folder, PLUGIN, {"TARNVIK_MODULE": path})
    try:
        tile = all_colours_tile(9)
        filtered_input(session, "tile", "image_source", {"file": save(folder, "tile.png", tile)})
        assert np.array_equal(session.screenshot("tile"), tile), "the frames changed"
        log = session.log()
        assert "[tarnvik-blue] " in log and path in log and "frames pass through unchanged" in log, log
        assert session.alive()
    finally:
        session.stop()
