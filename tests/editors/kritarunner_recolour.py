"""Run by kritarunner (-s kritarunner_recolour -f main JOBS REPORT): for each job of the JSON
list JOBS ({"source", "target", optional "selection": [x, y, width, height, value] and
"empty_layer": true}) opens the source, selects the rectangle (value 255 for fully selected) if
given, adds an empty layer on top to work on if asked, runs the plug-in's
recolour_layer() on its layer and exports the image to target (PNG, alpha kept). REPORT gets, per
job, the refusal's message or the layers afterwards and whether the source's pixels stayed."""

import json

from krita import Krita, Selection
from krita_export import export_png

from tarnvik_blue.blue_layer import LayerRefused, recolour_layer


def layers(document):
    """The image's layers, bottom up, as (name, visible); the global selection is a node too."""
    return [(node.name(), node.visible()) for node in document.topLevelNodes() if node.type() != "selectionmask"]


def run(app, job):
    document = app.openDocument(job["source"])
    if document is None:
        raise RuntimeError(f"Krita did not open {job['source']}")
    document.setBatchmode(True)
    layer = document.topLevelNodes()[0]
    if job.get("empty_layer"):
        layer = document.createNode("Empty", "paintlayer")
        document.rootNode().addChildNode(layer, None)
    if "selection" in job:
        x, y, width, height, value = job["selection"]
        selection = Selection()
        selection.select(x, y, width, height, value)
        document.setSelection(selection)
    before = layers(document)
    bounds = layer.bounds()
    area = (bounds.x(), bounds.y(), bounds.width(), bounds.height())
    pixels = bytes(layer.pixelData(*area))
    try:
        recolour_layer(document, layer)
    except LayerRefused as refusal:
        result = {"refused": str(refusal), "unchanged": layers(document) == before}
    else:
        document.waitForDone()
        export_png(document, job["target"])
        result = {"layers": layers(document),
                  "source_kept": bytes(layer.pixelData(*area)) == pixels}
    document.close()
    return result


def main(args):
    app = Krita.instance()
    app.setBatchmode(True)
    with open(args[0]) as file:
        jobs = json.load(file)
    with open(args[1], "w") as file:
        json.dump([run(app, job) for job in jobs], file)
