"""What the OBS suites share: the all-colours image in tiles, the check of a
screenshot, and a filtered input."""

import os

import numpy as np
from PIL import Image

TILE = 1024  # the all-colours image in 16 tiles: each screenshot stays a few MB
PLUGIN = os.environ["TARNVIK_OBS_PLUGIN"]
WORK = os.environ["TARNVIK_TEST_DIR"]


def all_colours_tile(index):
    """Tile `index` (row-major) of the 4096 x 4096 image whose pixel y * 4096 + x has colour
    y * 4096 + x (red the high byte), opaque."""
    top, left = divmod(index, 4096 // TILE)
    y, x = np.mgrid[top * TILE:(top + 1) * TILE, left * TILE:(left + 1) * TILE].astype(np.uint32)
    colour = y * 4096 + x
    rgba = np.empty((TILE, TILE, 4), np.uint8)
    rgba[..., 0], rgba[..., 1], rgba[..., 2], rgba[..., 3] = colour >> 16, colour >> 8, colour, 255
    return rgba


def colours(rgba):
    return (rgba[..., 2].astype(np.uint32) | rgba[..., 1].astype(np.uint32) << 8
            | rgba[..., 0].astype(np.uint32) << 16)


def expect_exact(shot, source, reference, what):
    """Every opaque pixel of `shot` is `source` recoloured; alpha as it was."""
    assert shot.shape == source.shape, what
    assert np.array_equal(shot[..., 3], source[..., 3]), what
    opaque = source[..., 3] == 255
    wrong = np.argwhere(opaque & np.any(shot[..., :3] != reference[colours(source)], axis=-1))
    assert len(wrong) == 0, f"{what}: {len(wrong)} wrong pixels, the first at (row, column) {tuple(wrong[0])}: " \
        f"{source[tuple(wrong[0])]} gave {shot[tuple(wrong[0])]}, not {reference[colours(source)][tuple(wrong[0])]}"


def save(folder, name, rgba):
    path = os.path.join(folder, name)
    Image.fromarray(rgba, "RGBA").save(path)
    return path


def scene_of(obs):
    return obs.call("GetCurrentProgramScene")["currentProgramSceneName"]


def filtered_input(obs, name, kind, settings):
    obs.call("CreateInput", {"sceneName": scene_of(obs), "inputName": name, "inputKind": kind,
                             "inputSettings": settings})
    obs.call("CreateSourceFilter", {"sourceName": name, "filterName": "blue", "filterKind": "tarnvik_blue"})
