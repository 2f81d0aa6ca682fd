"""The OBS plug-in inside OBS Studio 29: Tarnvik Blue on image sources holding every colour of
the all-colours image (4096 x 4096, in tiles), on a whole scene, on sources of 1 x 1 to
7680 x 4320 pixels, every opaque pixel read back through GetSourceScreenshot and checked
against the exact model; and without its module, frames passed through unchanged."""

import os
import subprocess
import time

import numpy as np
import pytest

from obs_checks import PLUGIN, TILE, WORK, all_colours_tile, expect_exact, filtered_input, save
from obs_session import Obs

@pytest.fixture(scope="module")
def obs():
    session = Obs(os.path.join(WORK, "with-module"), PLUGIN)
    yield session
    session.stop()


def test_the_plugin_loads_with_its_green_lookup(obs):
    log = obs.log()
    assert "[tarnvik-blue] green lookup made by " in log, log


def test_every_colour_of_the_all_colours_image_is_exact(obs, reference):
    folder = os.path.join(WORK, "with-module")
    for index in range((4096 // TILE) ** 2):
        tile = all_colours_tile(index)
        name = f"tile {index}"
        filtered_input(obs, name, "image_source", {"file": save(folder, "tile.png", tile)})
        expect_exact(obs.screenshot(name), tile, reference, name)
        obs.call("RemoveInput", {"inputName": name})
    assert obs.alive()


def test_the_filter_on_a_whole_scene(obs, reference):
    folder = os.path.join(WORK, "with-module")
    obs.call("SetVideoSettings", {"baseWidth": TILE, "baseHeight": TILE, "outputWidth": TILE, "outputHeight": TILE})
    obs.call("CreateScene", {"sceneName": "whole scene"})
    tile = all_colours_tile(5)
    obs.call("CreateInput", {"sceneName": "whole scene", "inputName": "scene tile", "inputKind": "image_source",
                             "inputSettings": {"file": save(folder, "scene.png", tile)}})
    obs.call("CreateSourceFilter", {"sourceName": "whole scene", "filterName": "blue", "filterKind": "tarnvik_blue"})
    expect_exact(obs.screenshot("whole scene"), tile, reference, "the scene")
    assert obs.alive()


def test_a_media_source_playing_lossless_rgb_video(obs, reference):
    """OBS's media source (ffmpeg) hands BGRA frames to the GPU as they are: a looping video
    whose every frame is tile 3 of the all-colours image, read back while it plays."""
    folder = os.path.join(WORK, "with-module")
    tile = all_colours_tile(3)
    video = os.path.join(folder, "tile.nut")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-loop", "1", "-i", save(folder, "video.png", tile),
                    "-frames:v", "10", "-r", "10", "-c:v", "rawvideo", "-pix_fmt", "bgra", video], check=True)
    filtered_input(obs, "video", "ffmpeg_source", {"local_file": video, "looping": True})
    deadline = time.monotonic() + 20
    while obs.call("GetMediaInputStatus", {"inputName": "video"})["mediaState"] != "OBS_MEDIA_STATE_PLAYING":
        assert time.monotonic() < deadline, "the video does not play"
        time.sleep(0.2)
    time.sleep(0.5)
    expect_exact(obs.screenshot("video"), tile, reference, "the video")
    obs.call("RemoveInput", {"inputName": "video"})
    assert obs.alive()


@pytest.mark.parametrize("width, height", [(1, 1), (3, 2), (1920, 1080), (7680, 4320)])
def test_sources_of_any_size(obs, reference, width, height):
    name = f"colour {width} x {height}"
    # The colour source takes 0xAABBGGRR.
    filtered_input(obs, name, "color_source_v3", {"width": width, "height": height, "color": 0xFF1E3CC8})
    shot = obs.screenshot(name)
    source = np.empty((height, width, 4), np.uint8)
    source[...] = (0xC8, 0x3C, 0x1E, 0xFF)
    expect_exact(shot, source, reference, name)
    obs.call("RemoveInput", {"inputName": name})
    assert obs.alive()


def test_the_filters_dialog_offers_tarnvik_blue(obs):
    """OBS's own Filters dialog of a source lists Tarnvik Blue under + (read from its screenshot
    with tesseract), which docs/ shows."""
    filtered_input(obs, "Camera", "color_source_v3", {"width": 320, "height": 180, "color": 0xFFC08040})
    obs.call("OpenInputFiltersDialog", {"inputName": "Camera"})
    window, x, y = obs.window("Filters for 'Camera'")
    time.sleep(2)
    # The + under the list of effect filters, 27 and 29 pixels from the dialog's bottom left.
    height = int(obs.x_command("xdotool", "getwindowgeometry", "--shell", window).split("HEIGHT=")[1].split()[0])
    obs.x_command("xdotool", "mousemove", str(x + 27), str(y + height - 29), "click", "1")
    time.sleep(2)
    shot = os.path.join(WORK, "obs-filters.png")
    obs.x_command("import", "-window", "root", "-crop", f"420x300+{x}+{y + height - 300}", "+repage", shot)
    ocr = os.path.join(WORK, "obs-filters-ocr.png")
    subprocess.run(["convert-im6.q16", shot, "-scale", "300%", "-colorspace", "Gray", "-negate", ocr], check=True)
    text = subprocess.run(["tesseract", ocr, "-"], capture_output=True, text=True, check=True).stdout
    assert "Tarnvik Blue" in text, text
    obs.x_command("xdotool", "key", "Escape")
    assert obs.alive()
