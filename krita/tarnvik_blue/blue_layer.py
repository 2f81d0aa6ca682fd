"""recolour_layer(): one paint layer through the filter, the result in a new layer "Tarnvik Blue"
above it. Krita 5.1 records no undo step for setPixelData, so the source keeps its pixels and is
hidden (the new layer over a visible source would show semi-transparent pixels twice): undoing
the new layer and the hiding, or deleting the one and showing the other, gives the original back."""

import numpy as np

RESULT_NAME = "Tarnvik Blue"


class LayerRefused(Exception):
    """The layer is not one the filter takes; the message says why and what is needed."""


def _tarnvik():
    """The tarnvik package (the user install puts it in the pykrita folder, on Krita's path),
    loaded on first use so that Krita loads the plug-in, and says what is missing, without it."""
    try:
        import tarnvik
    except ImportError as error:
        raise LayerRefused(f"Tarnvik Blue cannot load the Python package tarnvik ({error}); "
                           "install python3-tarnvik, or run make krita-install again") from error
    return tarnvik


def _check(node):
    name = node.name()
    if node.type() != "paintlayer":
        raise LayerRefused(f"Tarnvik Blue works on paint layers; '{name}' is a {node.type()}")
    if (node.colorModel(), node.colorDepth()) != ("RGBA", "U8"):
        raise LayerRefused(
            f"Tarnvik Blue needs an 8-bit RGB/Alpha layer; '{name}' is {node.colorModel()} "
            f"{node.colorDepth()}. Convert it first (Image > Convert Image Color Space: "
            "RGB/Alpha, 8-bit integer/channel)")


def _area(document, node):
    """The rectangle to read (x, y, width, height) and the selection's mask over it, or None."""
    bounds = node.bounds()
    if bounds.isEmpty():
        raise LayerRefused(f"Tarnvik Blue: '{node.name()}' has no pixels")
    x, y, width, height = bounds.x(), bounds.y(), bounds.width(), bounds.height()
    selection = document.selection()
    if selection is None:
        return (x, y, width, height), None
    mask = np.frombuffer(bytes(selection.pixelData(x, y, width, height)), np.uint8)
    if not mask.any():
        raise LayerRefused(f"Tarnvik Blue: the selection does not cover any of '{node.name()}'")
    return (x, y, width, height), mask.reshape(height, width, 1)


def _hide(document, node):
    node.setVisible(False)


def recolour_layer(document, node, hide=_hide):
    """Adds the layer "Tarnvik Blue" above NODE (an 8-bit RGB/Alpha paint layer of DOCUMENT)
    holding NODE's pixels recoloured, alpha kept: all of them, or inside the document's selection
    only (partly selected pixels mixed in proportion), and hides NODE through hide(document,
    node). Returns the new layer; raises LayerRefused, touching nothing, for a layer the filter
    does not take."""
    _check(node)
    tarnvik = _tarnvik()
    (x, y, width, height), mask = _area(document, node)
    pixels = np.frombuffer(bytes(node.pixelData(x, y, width, height)), np.uint8)
    pixels = pixels.reshape(height, width, 4)  # Krita's 8-bit RGBA: B, G, R, A bytes
    try:
        blue = tarnvik.recolour(pixels, "BGRA")
    except ImportError as error:  # the package loads the filter module on first use
        raise LayerRefused(f"Tarnvik Blue {error}") from error
    if mask is not None:
        weight = mask.astype(np.uint32)
        mixed = (pixels * (255 - weight) + blue * weight + 127) // 255
        blue = mixed.astype(np.uint8)
    result = document.createNode(RESULT_NAME, "paintlayer")
    result.setColorSpace(node.colorModel(), node.colorDepth(), node.colorProfile())
    result.setOpacity(node.opacity())
    result.setBlendingMode(node.blendingMode())
    result.setInheritAlpha(node.inheritAlpha())
    node.parentNode().addChildNode(result, node)
    result.setPixelData(blue.tobytes(), x, y, width, height)
    hide(document, node)
    document.refreshProjection()
    return result
