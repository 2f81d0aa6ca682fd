"""Run by kritarunner (-s kritarunner_recolour -f main IN OUT [IN OUT ...]): opens each IN,
runs the plug-in's recolour_layer() on its layer and exports the image to OUT (PNG, alpha kept);
a refused layer writes the refusal's message to OUT.refused instead."""

from krita import InfoObject, Krita

from tarnvik_blue.blue_layer import LayerRefused, recolour_layer


def export_png(document, path):
    options = InfoObject()
    for key, value in {"alpha": True, "compression": 1, "forceSRGB": False, "indexed": False,
                       "interlaced": False, "saveSRGBProfile": False, "storeMetaData": False,
                       "storeAuthor": False}.items():
        options.setProperty(key, value)
    if not document.exportImage(path, options):
        raise RuntimeError(f"Krita did not export {path}")


def main(args):
    app = Krita.instance()
    app.setBatchmode(True)
    for source, target in zip(args[0::2], args[1::2]):
        document = app.openDocument(source)
        if document is None:
            raise RuntimeError(f"Krita did not open {source}")
        document.setBatchmode(True)
        layer = document.topLevelNodes()[0]
        try:
            recolour_layer(document, layer)
        except LayerRefused as refusal:
            with open(target + ".refused", "w") as out:
                out.write(str(refusal))
        else:
            document.waitForDone()
            export_png(document, target)
        document.close()
