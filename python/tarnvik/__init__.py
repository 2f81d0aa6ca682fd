"""Tarnvik's blue filter for numpy arrays and Pillow images: every pixel takes the hue 210
degrees (a blue), keeping its HSV saturation and value; greys and alpha stay as they are.
tarnvik.dask recolours files on a Dask cluster."""

from .arrays import recolour
from .images import recolour_image
from ._tarnvik import module_info

__all__ = ["recolour", "recolour_image", "module_info"]
