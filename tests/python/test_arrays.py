"""recolour() on numpy arrays against the exact model: every colour in every order, alpha,
views of any strides, in place and into `out`, threads, and module_info()."""

import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import tarnvik
from conftest import expected


def all_colours(order):
    """A 4096 x 4096 image holding each 24-bit colour once, in `order`; alpha all different."""
    colour = np.arange(1 << 24, dtype=np.uint32).reshape(4096, 4096)
    b, g, r = (colour & 255).astype(np.uint8), (colour >> 8 & 255).astype(np.uint8), (colour >> 16).astype(np.uint8)
    channels = [r, g, b] if order.startswith("RGB") else [b, g, r]
    if order.endswith("A"):
        channels.append((colour * 7 >> 3 & 255).astype(np.uint8))
    return np.stack(channels, axis=-1)


@pytest.mark.parametrize("order", ["RGB", "BGR", "RGBA", "BGRA"])
def test_every_colour_in_every_order(reference, order):
    image = all_colours(order)
    result = tarnvik.recolour(image, order)
    assert result.shape == image.shape and result.dtype == np.uint8
    np.testing.assert_array_equal(result, expected(reference, image, order))
    if order.endswith("A"):
        np.testing.assert_array_equal(result[..., 3], image[..., 3])


def test_rgb_and_rgba_take_alpha_from_the_channel_count(reference):
    image = all_colours("RGBA")[:512]
    np.testing.assert_array_equal(tarnvik.recolour(image, "RGB"), expected(reference, image, "RGBA"))
    np.testing.assert_array_equal(tarnvik.recolour(image, "BGR"), expected(reference, image, "BGRA"))


def test_grey_stays_grey():
    grey = np.arange(256 * 300, dtype=np.uint32).reshape(300, 256).astype(np.uint8)
    np.testing.assert_array_equal(tarnvik.recolour(grey), grey)


def pixels(height, width, channels, seed=1):
    return np.random.default_rng(seed).integers(0, 256, (height, width, channels), np.uint8)


# Views numpy makes without copying, and the order their channels are in.
VIEWS = {
    "every other row": lambda a: (a[::2], "RGB"),
    "every third column": lambda a: (a[:, ::3], "RGB"),
    "upside down and mirrored": lambda a: (a[::-1, ::-1], "RGB"),
    "channels reversed": lambda a: (a[..., ::-1], "BGR"),
    "transposed": lambda a: (a.transpose(1, 0, 2), "RGB"),
    "Fortran order": lambda a: (np.asfortranarray(a), "RGB"),
    "three channels of five": lambda a: (np.concatenate([a, a[..., :2]], axis=2)[..., 1:4], "RGB"),
    "alpha from four of five": lambda a: (np.concatenate([a, a[..., :2]], axis=2)[..., :4], "RGBA"),
    "one channel as grey": lambda a: (a[..., 1], "RGB"),
    "a window": lambda a: (a[3:70, 5:101], "BGR"),
    "one row": lambda a: (a[40:41], "RGB"),
    "one column": lambda a: (a[:, 17:18], "RGB"),
    "no rows": lambda a: (a[:0], "RGB"),
    "broadcast row": lambda a: (np.broadcast_to(a[:1], a.shape), "RGB"),
}


@pytest.mark.parametrize("name", VIEWS)
def test_views_of_any_strides(reference, name):
    base = pixels(97, 131, 3)
    view, order = VIEWS[name](base)
    before = base.copy()
    result = tarnvik.recolour(view, order)
    np.testing.assert_array_equal(result, expected(reference, np.ascontiguousarray(view), order))
    np.testing.assert_array_equal(base, before)  # the input is read only


@pytest.mark.parametrize("name", [name for name in VIEWS if name != "broadcast row"])
def test_in_place_on_views(reference, name):
    base = pixels(97, 131, 4)[..., :3]  # rows with a gap between pixels
    view, order = VIEWS[name](base)
    outside = base.copy()
    want = expected(reference, np.ascontiguousarray(view), order)
    assert tarnvik.recolour(view, order, out=view) is view
    np.testing.assert_array_equal(view, want)
    # Nothing outside the view changed.
    view[...] = VIEWS[name](outside)[0]
    np.testing.assert_array_equal(base, outside)


def test_out_overlapping_the_input_in_another_order(reference):
    image = pixels(64, 80, 3)
    want = expected(reference, image, "RGB")
    out = image[..., ::-1]  # the same bytes, channels the other way round
    tarnvik.recolour(image, "RGB", out=out)
    np.testing.assert_array_equal(out, want)


def test_out_of_any_strides(reference):
    image = pixels(64, 80, 4)
    store = np.zeros((128, 80, 4), np.uint8)
    out = store[::-2, :, ::-1]
    assert tarnvik.recolour(image, "BGRA", out=out) is out
    np.testing.assert_array_equal(out, expected(reference, image, "BGRA"))
    np.testing.assert_array_equal(store[::2], 0)


@pytest.mark.parametrize("threads", [1, 2, 7, 64, None])
def test_threads_split_the_rows_alike(reference, threads):
    image = pixels(1500, 1100, 3, seed=threads or 0)
    np.testing.assert_array_equal(tarnvik.recolour(image, threads=threads), expected(reference, image))


def test_calls_from_many_python_threads_at_once(reference):
    images = [pixels(700, 650, 3, seed=i) for i in range(8)]
    results = [None] * len(images)

    def work(i):
        for _ in range(3):
            results[i] = tarnvik.recolour(images[i], threads=2)

    workers = [threading.Thread(target=work, args=(i,)) for i in range(len(images))]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for image, result in zip(images, results):
        np.testing.assert_array_equal(result, expected(reference, image))


def test_the_gil_is_released_while_the_filter_runs():
    image = pixels(4096, 4096, 3)
    counted = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counted[0] += 1

    switch = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)  # so that a held GIL gives the counter almost no time
    counter = threading.Thread(target=count)
    counter.start()
    try:
        during = []
        for _ in range(3):
            start = counted[0]
            tarnvik.recolour(image, threads=1)
            during.append(counted[0] - start)
    finally:
        stop.set()
        counter.join()
        sys.setswitchinterval(switch)
    # A run of tens of milliseconds: the counter thread counts on throughout it.
    assert max(during) > 5000, during


def test_module_info_names_the_module_beside_the_extension():
    info = tarnvik.module_info()
    assert info["filter_id"] == "BLUE" and info["filter_id_value"] == 0x45554C42
    assert info["id_list"] == ["BLUE"]
    assert info["path"] == os.path.join(os.path.dirname(tarnvik._tarnvik.__file__), "Tarnvik.so")


def run_python(code, **environment):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env={**os.environ, **environment})


def test_tarnvik_module_names_another_module(work_dir):
    copy = os.path.join(work_dir, "Other.so")
    with open(tarnvik.module_info()["path"], "rb") as module, open(copy, "wb") as other:
        other.write(module.read())
    run = run_python("import tarnvik; print(tarnvik.module_info()['path'])", TARNVIK_MODULE=copy)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == copy


def test_a_module_that_does_not_load_is_named_on_first_use(work_dir):
    missing = os.path.join(work_dir, "missing.so")
    run = run_python("import numpy, tarnvik; tarnvik.recolour(numpy.zeros((2, 2, 3), numpy.uint8))",
                     TARNVIK_MODULE=missing)
    assert run.returncode != 0
    assert "ImportError: cannot load the filter module " + missing in run.stderr


# Arrays with no pixels, as numpy makes them (zero strides included): an empty result.
EMPTY = {
    "no rows": np.zeros((0, 5, 3), np.uint8),
    "no columns": np.zeros((5, 0, 4), np.uint8),
    "grey of no rows": np.zeros((0, 7), np.uint8),
    "a slice of nothing": np.zeros((6, 5, 3), np.uint8)[:, 5:, ::-1],
}


@pytest.mark.parametrize("name", EMPTY)
def test_arrays_with_no_pixels_give_empty_results(name):
    array = EMPTY[name]
    result = tarnvik.recolour(array)
    assert result.shape == array.shape and result.dtype == np.uint8
    out = np.empty_like(array)
    assert tarnvik.recolour(array, out=out) is out


def test_a_uint8_dtype_with_metadata_is_uint8(reference):
    tagged = np.dtype(np.uint8, metadata={"unit": "sRGB"})
    image = pixels(40, 30, 3)
    want = expected(reference, image)
    np.testing.assert_array_equal(tarnvik.recolour(image.astype(tagged)), want)
    out = np.zeros(image.shape, tagged)
    tarnvik.recolour(image, out=out)
    np.testing.assert_array_equal(out, want)
