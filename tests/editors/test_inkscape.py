"""The Inkscape extension org.tarnvik.blue: inside Inkscape 1.2 (--batch-process under Xvfb,
installed as `make inkscape-install` installs it) and its script run on its own. Every colour,
gradient stop and embedded bitmap is compared with what the tarnvik command makes of it."""

import base64
import io
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

from conftest import (BUILD_DIR, PYTHON_PACKAGE_DIR, SOURCE_DIR, SYSTEM_PATH, command_output, in_a_display,
                      run_bounded, same_pixels, tree)

INKEX_DIR = "/usr/share/inkscape/extensions"
sys.path.insert(0, INKEX_DIR)
import inkex  # noqa: E402  (Inkscape's own library, to read styles as Inkscape does)

# (element id, property, colour before): fills and strokes as style and as attributes, named
# colours, gradient stops, text, and a grey that must stay.
COLOURS = [
    ("fill", "fill", "#0a641e"),
    ("fill", "stroke", "#c83264"),
    ("attributes", "fill", "#1e140a"),
    ("attributes", "stroke", "rgb(100,150,200)"),
    ("named", "fill", "orange"),
    ("grey", "fill", "#808080"),
    ("text", "fill", "#ff8000"),
    ("stop0", "stop-color", "#ff0000"),
    ("stop1", "stop-color", "#00ff80"),
]


# A one-pixel GIF.
GIF = "R0lGODlhAQABAIAAAP8AAAAAACH5BAAAAAAALAAAAAABAAEAAAICRAEAOw=="


def _cmyk_jpeg():
    out = io.BytesIO()
    Image.new("CMYK", (4, 4), (10, 200, 30, 5)).save(out, "JPEG")
    return base64.b64encode(out.getvalue()).decode("ascii")


CMYK_JPEG = _cmyk_jpeg()


def svg_text(images):
    def uri(name, kind):
        with open(images[name], "rb") as file:
            return f"data:image/{kind};base64," + base64.b64encode(file.read()).decode("ascii")
    return f"""<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="100">
  <defs><linearGradient id="gradient">
    <stop id="stop0" offset="0" style="stop-color:#ff0000"/><stop id="stop1" offset="1" stop-color="#00ff80"/>
  </linearGradient></defs>
  <rect id="fill" width="10" height="10" style="fill:#0a641e;stroke:#c83264"/>
  <circle id="attributes" cx="20" cy="5" r="5" fill="#1e140a" stroke="rgb(100,150,200)"/>
  <rect id="named" x="30" width="10" height="10" style="fill:orange"/>
  <rect id="shaded" x="50" width="10" height="10" style="fill:url(#gradient)"/>
  <g><rect id="grey" x="70" width="10" height="10" style="fill:#808080"/>
    <text id="text" y="40" style="fill:#ff8000">Tarnvik</text>
    <image id="png" x="0" y="50" width="37" height="23" xlink:href="{uri('alpha.png', 'png')}"/></g>
  <image id="jpeg" x="50" y="50" width="40" height="30" xlink:href="{uri('photo.jpg', 'jpeg')}"/>
  <image id="grey-png" x="0" y="80" width="37" height="23" xlink:href="{uri('grey.png', 'png')}"/>
  <image id="deep-png" x="50" y="80" width="37" height="23" xlink:href="{uri('deep.png', 'png')}"/>
  <image id="gif" x="100" y="80" width="1" height="1" xlink:href="data:image/gif;base64,{GIF}"/>
  <image id="cmyk" x="110" y="80" width="4" height="4" xlink:href="data:image/jpeg;base64,{CMYK_JPEG}"/>
  <image id="linked" x="100" y="50" width="37" height="23" xlink:href="{images['alpha.png']}"/>
</svg>
"""


@pytest.fixture(scope="session")
def drawing(session_dir, images):
    path = os.path.join(session_dir, "drawing.svg")
    with open(path, "w") as file:
        file.write(svg_text(images))
    return path


@pytest.fixture(scope="session")
def expected_colours(session_dir):
    """What the command makes of each colour of COLOURS, as inkex colours."""
    before = [inkex.Color(colour).to_rgb() for _, _, colour in COLOURS]
    row = np.array([[[c.red, c.green, c.blue] for c in before]], np.uint8)
    Image.fromarray(row, "RGB").save(os.path.join(session_dir, "colours.png"))
    after = command_output(os.path.join(session_dir, "colours.png"), session_dir)[0]
    return [inkex.Color([int(v) for v in pixel[:3]]) for pixel in after]


MISSING_MODULE = "/nonexistent/Tarnvik.so"


def run_inkscape(session_dir, drawing, home, name, **extra):
    out = os.path.join(session_dir, name)
    env = {key: value for key, value in os.environ.items() if not key.startswith(("XDG_", "INKSCAPE_"))}
    env.update(HOME=home, PATH=SYSTEM_PATH, NO_AT_BRIDGE="1", **extra)
    run = run_bounded(in_a_display(["inkscape", "--batch-process",
                                    "--actions=select-all:all;org.tarnvik.blue.noprefs;export-filename:"
                                    + out + ";export-plain-svg;export-do", drawing]), 120, env=env)
    return out, run.stderr


@pytest.fixture(scope="session")
def in_inkscape(session_dir, drawing):
    """Inkscape with the extension installed by tools/editor_install.sh into an extensions folder
    that holds a file of the user's, run with its module and without; then uninstalled. Returns
    the output SVG, Inkscape's standard error, the folder's tree before the install and after
    the uninstall, and the output and standard error of the run without a module."""
    home = os.path.join(session_dir, "inkscape-home")
    extensions = os.path.join(home, ".config", "inkscape", "extensions")
    os.makedirs(extensions)
    with open(os.path.join(extensions, "users_own.inx"), "w") as file:
        file.write("<inkscape-extension/>\n")
    before = tree(extensions)
    install = [os.path.join(SOURCE_DIR, "tools", "editor_install.sh"), "inkscape"]
    env = {key: value for key, value in os.environ.items() if not key.startswith(("XDG_", "INKSCAPE_"))}
    env.update(HOME=home)
    env.pop("PYTHONDONTWRITEBYTECODE", None)  # Inkscape's Python writes caches: the uninstall must find them
    subprocess.run(install + [BUILD_DIR], env=env, check=True, capture_output=True)
    out, stderr = run_inkscape(session_dir, drawing, home, "inkscape.svg")
    without_module = run_inkscape(session_dir, drawing, home, "inkscape-no-module.svg", TARNVIK_MODULE=MISSING_MODULE)
    subprocess.run(install + ["--uninstall"], env=env, check=True, capture_output=True)
    return out, stderr, before, tree(extensions), without_module


@pytest.fixture(scope="session")
def on_its_own(session_dir, drawing):
    """The extension's script run directly, as Inkscape's Python runs it."""
    out = os.path.join(session_dir, "direct.svg")
    env = dict(os.environ, PYTHONPATH=INKEX_DIR + os.pathsep + PYTHON_PACKAGE_DIR)
    with open(out, "w") as file:
        run = run_bounded(["/usr/bin/python3", os.path.join(SOURCE_DIR, "inkscape", "tarnvik_blue.py"), drawing],
                          60, env=env, stdout=file)
    assert run.returncode == 0, run.stderr
    return out, run.stderr


@pytest.fixture(scope="session", params=["in Inkscape", "on its own"])
def result(request):
    """Each way's output SVG and what it said on standard error."""
    run = request.getfixturevalue("in_inkscape" if request.param == "in Inkscape" else "on_its_own")
    assert os.path.exists(run[0]), run[1]
    return inkex.load_svg(run[0]).getroot(), run[1]


def test_every_colour_comes_out_as_the_command_makes_it(result, expected_colours):
    svg = result[0]
    for (element, prop, before), expected in zip(COLOURS, expected_colours):
        colour = svg.getElementById(element).specified_style()(prop)
        assert isinstance(colour, inkex.Color), (element, prop, colour)
        assert colour.to_rgb() == expected, (element, prop, before, str(colour), str(expected))
    assert str(expected_colours[0]) == "#0a3764"  # the filter's (10, 100, 30), as the command has it


@pytest.mark.parametrize("element, source", [("png", "alpha.png"), ("jpeg", "photo.jpg"), ("grey-png", "grey.png"),
                                             ("deep-png", "deep.png")])
def test_embedded_bitmaps_come_out_as_the_command_makes_them(result, images, session_dir, element, source):
    href = result[0].getElementById(element).get("xlink:href")
    assert href.startswith("data:image/png;base64,")
    pixels = np.asarray(Image.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1]))))
    assert same_pixels(pixels, command_output(images[source], session_dir)) == 0


def test_a_linked_bitmap_is_left_and_named(result, images):
    svg, said = result
    assert svg.getElementById("linked").get("xlink:href").endswith(images["alpha.png"])
    assert "left linked bitmaps as they are" in said and "linked (" in said and images["alpha.png"] in said


def test_other_embedded_bitmaps_are_left_and_named(result):
    svg, said = result
    assert svg.getElementById("gif").get("xlink:href") == "data:image/gif;base64," + GIF
    assert "gif: left as it is: only PNG and JPEG bitmaps are recoloured" in said
    assert svg.getElementById("cmyk").get("xlink:href") == "data:image/jpeg;base64," + CMYK_JPEG
    assert "cmyk: left as it is: Pillow mode 'CMYK' is not an image the filter takes" in said


@pytest.mark.parametrize("way", ["in Inkscape", "on its own"])
def test_without_its_module_the_drawing_is_left_and_the_reason_said(in_inkscape, drawing, session_dir, way):
    if way == "in Inkscape":
        out, said = in_inkscape[4]  # and Inkscape ended: no dialog waits
    else:
        out = os.path.join(session_dir, "direct-no-module.svg")
        with open(out, "w") as file:
            said = run_bounded(["/usr/bin/python3", os.path.join(SOURCE_DIR, "inkscape", "tarnvik_blue.py"), drawing], 60,
                               env=dict(os.environ, PYTHONPATH=INKEX_DIR + os.pathsep + PYTHON_PACKAGE_DIR,
                                        TARNVIK_MODULE=MISSING_MODULE), stdout=file).stderr
    assert "Tarnvik Blue cannot load the filter module " + MISSING_MODULE in said, said
    assert "Traceback" not in said
    assert inkex.load_svg(out).getroot().getElementById("fill").specified_style()("fill") == inkex.Color("#0a641e")


def test_the_uninstall_leaves_the_folder_as_before(in_inkscape):
    before, after = in_inkscape[2], in_inkscape[3]
    assert after == before
