#!/usr/bin/python3
"""Runs two builds of a tarnvik command over the same inputs (the test fixtures, the corpus and
made images of every kind the intake converts) into PNG, JPEG and TIFF, and compares their
outputs byte for byte and their lines and exit statuses word for word: for a change that must not
alter what the command writes.
Usage: compare_command_outputs.py OLD_COMMAND NEW_COMMAND WORK_FOLDER [--wine]"""
import filecmp
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

TIMEOUT = 30  # seconds: a run still going then is a hang
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def made_inputs(folder):
    """Images of the kinds the intake converts, from one colourful 8-bit start."""
    y, x = np.mgrid[0:47, 0:61]
    rgb = np.stack([(x * 4) % 256, (y * 5) % 256, (x * y) % 256], axis=-1).astype(np.uint8)
    base = os.path.join(folder, "base.png")
    Image.fromarray(rgb).save(base)
    Image.fromarray(rgb).convert("LA").save(os.path.join(folder, "grey-alpha.png"))
    Image.fromarray(rgb).convert("RGBA").save(os.path.join(folder, "rgba.png"))
    Image.fromarray(rgb).convert("P").save(os.path.join(folder, "palette.png"))
    Image.fromarray(rgb).convert("P").save(os.path.join(folder, "palette.gif"))
    Image.fromarray(rgb).convert("CMYK").save(os.path.join(folder, "cmyk.jpg"))
    Image.fromarray(rgb).convert("CMYK").save(os.path.join(folder, "cmyk.tif"))
    for name, space in (("rgb16.png", "rgb16"), ("grey16.png", "grey16"), ("grey16.tif", "grey16"),
                        ("scrgb.tif", "scrgb"), ("lab.tif", "lab"), ("labs.tif", "labs"), ("xyz.tif", "xyz")):
        subprocess.run(["vips", "colourspace", base, os.path.join(folder, name), space], check=True)
    subprocess.run(["vips", "cast", os.path.join(folder, "grey16.tif"), os.path.join(folder, "grey32.tif"), "uint"],
                   check=True)


def run(command, wine, source, target):
    argv = (["wine"] if wine else []) + [command, source, target]
    # stderr through a file: a wineserver started by the run keeps a pipe open after it ends.
    with tempfile.TemporaryFile("w+") as errors:
        try:
            status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=errors, timeout=TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            status = "hung"
        errors.seek(0)
        return status, errors.read().replace(command, "COMMAND")


def main():
    old, new, work = sys.argv[1:4]
    wine = "--wine" in sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    inputs = os.path.join(work, "in")
    os.makedirs(inputs)
    for path in glob.glob(os.path.join(HERE, "tests/fixtures/*.png")) + glob.glob(
            os.path.join(HERE, "tests/fixtures/corpus/*")):
        if not path.endswith(".py"):
            shutil.copy(path, inputs)
    made_inputs(inputs)
    differences = compared = 0
    for source in sorted(glob.glob(os.path.join(inputs, "*"))):
        for extension in ("png", "jpg", "tif"):
            outputs = []
            for side, command in (("old", old), ("new", new)):
                folder = os.path.join(work, side)
                os.makedirs(folder, exist_ok=True)
                target = os.path.join(folder, os.path.basename(source) + "." + extension)
                status, lines = run(command, wine, source, target)
                outputs.append((status, lines.replace(folder, "OUT"), target))
            (s1, l1, t1), (s2, l2, t2) = outputs
            same = s1 == s2 and l1 == l2 and os.path.exists(t1) == os.path.exists(t2) and (
                not os.path.exists(t1) or filecmp.cmp(t1, t2, shallow=False))
            compared += 1
            if not same:
                differences += 1
                print(f"DIFFERS {os.path.basename(source)} -> .{extension}: {s1} {l1.strip()!r} | {s2} {l2.strip()!r}")
    print(f"{compared} conversions compared, {differences} differ")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
