"""Small JPEGs to PNG (200 of 640 x 480, 2,000 of 320 x 240): tarnvik.dask on a running
LocalCluster of one worker per core, and on one it starts for the call, against the command's
own batch on the same files. Usage:
PYTHONPATH=BUILD/python TARNVIK_COMMAND=BUILD/tarnvik python3 python_dask_vs_batch.py WORK_DIR"""

import os
import shutil
import subprocess
import sys
import time

import numpy as np
from PIL import Image

import tarnvik.dask
from tarnvik.dask.command import find_command

# (files, width, height) of each case.
CASES = [(200, 640, 480), (2000, 320, 240)]


def photo_like(seed, width, height):
    """Smooth colour with some noise: compresses like a photograph."""
    rng = np.random.default_rng(seed)
    small = rng.integers(0, 256, (height // 16 + 1, width // 16 + 1, 3), np.uint8)
    smooth = np.asarray(Image.fromarray(small).resize((width, height), Image.BICUBIC), np.int16)
    return np.clip(smooth + rng.integers(-8, 8, smooth.shape), 0, 255).astype(np.uint8)


def timed(run, out_dir, repeats=3):
    best = None
    for _ in range(repeats):
        shutil.rmtree(out_dir, ignore_errors=True)
        start = time.perf_counter()
        run()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def jpegs(work, count, width, height):
    folder = os.path.join(work, f"jpegs-{count}-{width}x{height}")
    if not os.path.isdir(folder) or len(os.listdir(folder)) != count:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for i in range(count):
            Image.fromarray(photo_like(i, width, height)).save(os.path.join(folder, f"photo{i:04d}.jpg"), quality=90)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def all_ok(results):
    assert all(result.ok for result in results), [result.error for result in results if not result.ok][:3]


def main():
    from distributed import Client, LocalCluster

    work = sys.argv[1]
    command = find_command()
    cores = os.cpu_count() or 1
    by_command, by_dask = os.path.join(work, "by-command"), os.path.join(work, "by-dask")
    cases = [(count, width, height, jpegs(work, count, width, height)) for count, width, height in CASES]
    start = time.perf_counter()
    with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        started = time.perf_counter() - start
        print(f"JPEGs to PNG, best of 3, {cores} cores; starting a LocalCluster of {cores} workers took {started:.2f} s")
        for count, width, height, files in cases:
            batch = timed(lambda: subprocess.run([command, *files, "--out-dir", by_command, "--format", "png"],
                                                 check=True), by_command)
            running = timed(lambda: all_ok(tarnvik.dask.recolour_files(files, by_dask, client=client, format="png")),
                            by_dask)
            own = timed(lambda: all_ok(tarnvik.dask.recolour_files(files, by_dask, format="png")), by_dask, repeats=1)
            print(f"  {count} of {width} x {height}: tarnvik batch {batch:5.2f} s; tarnvik.dask on the running cluster"
                  f" {running:5.2f} s ({running / batch:.2f} x; goal <= 1.3), with its own LocalCluster {own:5.2f} s"
                  f" ({own / batch:.2f} x)")


if __name__ == "__main__":
    main()
