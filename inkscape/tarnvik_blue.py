#!/usr/bin/python3
"""Inkscape's Extensions > Color > Tarnvik Blue: fills, strokes, gradient stops and embedded PNG
and JPEG bitmaps of the selection (or the whole drawing) recoloured through the tarnvik package,
each bitmap embedded again as PNG. Linked bitmaps are left as they are, with a message naming
them."""

import base64
import io
import os
import warnings

import inkex
import numpy as np
import tarnvik
from PIL import Image

EMBEDDED_TYPES = ("data:image/png;base64,", "data:image/jpeg;base64,", "data:image/jpg;base64,")


def recolour_rgb(red, green, blue):
    """One sRGB colour through the filter, as (red, green, blue) bytes."""
    pixel = np.array([[[red, green, blue]]], np.uint8)
    return tuple(int(value) for value in tarnvik.recolour(pixel)[0, 0])


def recolour_data_uri(uri):
    """An embedded PNG or JPEG as a data URI of the recoloured image, a PNG; the notes of what was
    converted to reach the filter (a palette image as RGB, 16-bit grey as 8-bit) come as
    warnings, as the command notes them."""
    data = base64.b64decode(uri.split(",", 1)[1])
    with Image.open(io.BytesIO(data)) as image:
        blue = tarnvik.recolour_image(image)
    out = io.BytesIO()
    blue.save(out, "PNG")
    return "data:image/png;base64," + base64.b64encode(out.getvalue()).decode("ascii")


def _batch_inkscape():
    """The process id of the Inkscape that runs this script when it was started with
    --batch-process, else None. Inkscape is the process that reads this script's standard
    output (GLib starts scripts through a child that exits, so the parent process is not
    Inkscape). Linux only; elsewhere, and when the script runs on its own, None."""
    try:
        pipe = os.readlink("/proc/self/fd/1")
        pids = [pid for pid in os.listdir("/proc") if pid.isdigit() and int(pid) != os.getpid()]
    except OSError:
        return None
    if not pipe.startswith("pipe:"):
        return None
    for pid in pids:
        try:
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") == pipe for fd in os.listdir(f"/proc/{pid}/fd")):
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    batch = b"--batch-process" in cmdline.read().split(b"\0")
                return int(pid) if batch else None
        except OSError:
            continue  # gone, or another user's
    return None


def tell(message):
    """Says MESSAGE to the user: on standard error, which Inkscape shows in a dialog when it runs
    interactively. In --batch-process that dialog would wait for a click that never comes, so
    there it goes to Inkscape's own standard error instead."""
    inkscape = _batch_inkscape()
    if inkscape is None:
        inkex.errormsg(message)
        return
    try:
        with open(f"/proc/{inkscape}/fd/2", "w") as console:
            console.write(message + "\n")
    except OSError:
        pass  # Inkscape's standard error is closed: nowhere to say it without the dialog


class TarnvikBlue(inkex.ColorExtension):
    def effect(self):
        try:
            super().effect()  # fills, strokes, gradient stops
        except ImportError as error:
            # The package loads the filter module on first use, before any colour changes.
            tell(f"Tarnvik Blue {error}; the drawing is left as it is")
            return
        notes, linked = [], []
        for image in self.svg.selection.get(inkex.Image):
            href = image.get("xlink:href") or image.get("href") or ""
            if href.startswith(EMBEDDED_TYPES):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    try:
                        uri = recolour_data_uri(href)
                    except (ValueError, OSError) as error:
                        notes.append(f"{image.get_id()}: left as it is: {error}")
                        continue
                notes += [f"{image.get_id()}: {warning.message}" for warning in caught]
                image.set("xlink:href", uri)
                if image.get("href") is not None:
                    image.set("href", uri)
            elif href.startswith("data:"):
                notes.append(f"{image.get_id()}: left as it is: only PNG and JPEG bitmaps are recoloured")
            elif href:
                linked.append(f"{image.get_id()} ({href[:80]})")
        if linked:
            notes.append("Tarnvik Blue left linked bitmaps as they are (embed them first: "
                         "Extensions > Images > Embed Images): " + ", ".join(linked))
        if notes:
            tell("\n".join(notes))

    def modify_color(self, name, color):
        rgb = color.to_rgb()
        result = inkex.Color(list(recolour_rgb(rgb.red, rgb.green, rgb.blue)))
        return result.to_rgba(color.alpha) if color.space == "rgba" else result


if __name__ == "__main__":
    TarnvikBlue().run()
