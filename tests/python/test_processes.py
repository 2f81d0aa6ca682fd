"""The package across the life of processes: a child made by fork after threaded calls, and an
interpreter that exits while a daemon thread is inside recolour()."""

import multiprocessing
import subprocess
import sys

import numpy as np
import pytest

import tarnvik
from conftest import expected

# Large enough for recolour() to use several threads by default.
SIZE = (1500, 1100, 3)


def noise(seed):
    return np.random.default_rng(seed).integers(0, 256, SIZE, np.uint8)


def recolour_in_child(seed):
    return tarnvik.recolour(noise(seed), threads=4)


def test_a_forked_pool_recolours_after_threaded_use(reference):
    for seed in range(3):
        tarnvik.recolour(noise(seed), threads=4)  # the kept worker threads now exist
    context = multiprocessing.get_context("fork")
    with context.Pool(2) as pool:
        pending = pool.map_async(recolour_in_child, range(4))
        results = pending.get(timeout=60)  # a child with the parent's dead threads never returns
    for seed, result in enumerate(results):
        np.testing.assert_array_equal(result, expected(reference, noise(seed)))


# A daemon thread still in recolour() (large images, many threads) while the interpreter exits.
DAEMON_AT_EXIT = """
import threading, numpy, tarnvik
image = numpy.random.default_rng(0).integers(0, 256, (4096, 4096, 3), numpy.uint8)
tarnvik.recolour(image[:16])
def work():
    while True:
        tarnvik.recolour(image, threads={threads})
for _ in range(3):
    threading.Thread(target=work, daemon=True).start()
"""


@pytest.mark.parametrize("threads", [1, 4])
def test_exit_with_a_daemon_thread_inside_recolour_is_clean(threads):
    for _ in range(5):
        run = subprocess.run([sys.executable, "-c", DAEMON_AT_EXIT.format(threads=threads)], capture_output=True,
                             text=True, timeout=60)
        assert (run.returncode, run.stderr) == (0, "")
