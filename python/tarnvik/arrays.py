"""recolour(): uint8 arrays through the filter, every argument checked before anything is
written."""

import os

import numpy as np

from . import _tarnvik

# Each order's layout without and with alpha; an alpha order on three channels is a mistake.
_ORDERS = {
    "RGB": (_tarnvik.RGB, _tarnvik.RGBA),
    "BGR": (_tarnvik.BGR, _tarnvik.BGRA),
    "RGBA": (None, _tarnvik.RGBA),
    "BGRA": (None, _tarnvik.BGRA),
}
# Below this many pixels a thread costs more than it saves.
_PIXELS_PER_THREAD = 1 << 18


def _same_pixels(a, b):
    return (a.__array_interface__["data"][0] == b.__array_interface__["data"][0]
            and a.strides == b.strides and a.shape == b.shape)


def _layout(array, order):
    if not isinstance(order, str):
        raise TypeError(f"order must be a str (RGB, BGR, RGBA or BGRA), not {type(order).__name__}")
    if order not in _ORDERS:
        raise ValueError(f"order must be RGB, BGR, RGBA or BGRA, not {order!r}")
    if array.ndim == 2:
        return _tarnvik.GREY  # grey has no channel order
    without_alpha, with_alpha = _ORDERS[order]
    if array.shape[2] == 3:
        if without_alpha is None:
            raise ValueError(f"order {order!r} has alpha, but the array has 3 channels")
        return without_alpha
    return with_alpha


def _threads(threads, pixels):
    cores = os.cpu_count() or 1
    if threads is None:
        return max(1, min(cores, pixels // _PIXELS_PER_THREAD))
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be an int or None, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return min(threads, cores)  # more threads than cores only wait on each other


def _check_size(shape, what="array"):
    height, width = shape[:2]
    if width > _tarnvik.MAX_WIDTH:
        raise ValueError(f"{what} rows of {width} pixels are wider than the filter takes ({_tarnvik.MAX_WIDTH})")
    if height > _tarnvik.MAX_HEIGHT:
        raise ValueError(f"{what} of {height} rows is taller than the filter takes ({_tarnvik.MAX_HEIGHT})")
    if width * height > _tarnvik.MAX_PIXELS:
        raise ValueError(f"{what} of {width * height} pixels is larger than the filter takes ({_tarnvik.MAX_PIXELS})")


def _shares_memory_with_itself(array):
    """Whether two elements of `array` may sit at one address: taken by their strides' size,
    each axis must step past all that the smaller ones span (a zero stride never does)."""
    if array.size == 0:
        return False
    spanned = 0
    for stride, size in sorted((abs(stride), size) for stride, size in zip(array.strides, array.shape) if size > 1):
        if stride <= spanned:
            return True
        spanned += stride * (size - 1)
    return False


def _check_out(out, shape):
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy.ndarray or None, not {type(out).__name__}")
    if out.dtype != np.uint8:
        raise TypeError(f"out must have dtype uint8, not {out.dtype}")
    if out.shape != shape:
        raise ValueError(f"out has shape {out.shape}, the array {shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    if _shares_memory_with_itself(out):
        raise ValueError(f"out has elements that share memory (strides {out.strides} for shape {out.shape})")


def _recolour(array, layout, out, threads):
    """The checked arrays through the filter; `out` is the array itself or a new one."""
    if out is not array and not _same_pixels(array, out) and np.may_share_memory(array, out):
        array = array.copy()  # out overlaps the input in another layout: read it first
    _tarnvik.recolour_into(array, out, layout, threads)
    return out


def recolour(array, order="RGB", out=None, threads=None):
    """Recolours a uint8 array of shape (H, W, 3) or (H, W, 4), channels in `order` (RGB, BGR,
    RGBA or BGRA; "RGB" and "BGR" take alpha as the fourth channel), or (H, W) grey, with any
    strides. Returns a new array, or writes into `out` (of the same shape; it may be `array`
    itself) and returns it. Alpha passes through, greys stay. The GIL is released while the
    filter runs; `threads` (default: by the image's size, at most one per core) splits the rows.
    Raises TypeError or ValueError, naming what is wrong, before anything is written."""
    if not isinstance(array, np.ndarray):
        raise TypeError(f"array must be a numpy.ndarray, not {type(array).__name__}")
    if array.dtype != np.uint8:
        raise TypeError(f"array must have dtype uint8, not {array.dtype}")
    if not (array.ndim == 2 or (array.ndim == 3 and array.shape[2] in (3, 4))):
        raise ValueError(f"array must have shape (H, W), (H, W, 3) or (H, W, 4), not {array.shape}")
    _check_size(array.shape)
    layout = _layout(array, order)
    threads = _threads(threads, array.shape[0] * array.shape[1])
    if out is None:
        out = np.empty(array.shape, np.uint8)
    else:
        _check_out(out, array.shape)
    if array.size == 0:
        return out
    return _recolour(array, layout, out, threads)
