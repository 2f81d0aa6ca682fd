"""export_png(): a Krita document as the PNG the tests compare, 8-bit with alpha, no profile or
metadata, without Krita's export dialog. Shared by the test driver plug-in and the kritarunner
script."""

from krita import InfoObject


def export_png(document, path):
    options = InfoObject()
    for key, value in {"alpha": True, "compression": 1, "forceSRGB": False, "indexed": False,
                       "interlaced": False, "saveSRGBProfile": False, "storeMetaData": False,
                       "storeAuthor": False}.items():
        options.setProperty(key, value)
    document.setBatchmode(True)
    if not document.exportImage(path, options):
        raise RuntimeError(f"Krita did not export {path}")
