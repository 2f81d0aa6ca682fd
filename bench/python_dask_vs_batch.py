"""200 JPEGs of 640 x 480 to PNG: tarnvik.dask on a LocalCluster of one worker per core against
the command's own batch on the same files. Usage:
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

COUNT, WIDTH, HEIGHT = 200, 640, 480


def photo_like(seed):
    """Smooth colour with some noise: compresses like a photograph."""
    rng = np.random.default_rng(seed)
    small = rng.integers(0, 256, (HEIGHT // 16 + 1, WIDTH // 16 + 1, 3), np.uint8)
    smooth = np.asarray(Image.fromarray(small).resize((WIDTH, HEIGHT), Image.BICUBIC), np.int16)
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


def main():
    from distributed import Client, LocalCluster

    work = sys.argv[1]
    inputs = os.path.join(work, "jpegs")
    if not os.path.isdir(inputs) or len(os.listdir(inputs)) != COUNT:
        shutil.rmtree(inputs, ignore_errors=True)
        os.makedirs(inputs)
        for i in range(COUNT):
            Image.fromarray(photo_like(i)).save(os.path.join(inputs, f"photo{i:03d}.jpg"), quality=90)
    files = sorted(os.path.join(inputs, name) for name in os.listdir(inputs))
    command = find_command()
    by_command = os.path.join(work, "by-command")
    batch = timed(lambda: subprocess.run([command, *files, "--out-dir", by_command, "--format", "png"], check=True),
                  by_command)
    cores = os.cpu_count() or 1
    by_dask = os.path.join(work, "by-dask")
    start = time.perf_counter()
    with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        started = time.perf_counter() - start

        def on_dask():
            results = tarnvik.dask.recolour_files(files, by_dask, client=client, format="png")
            assert all(result.ok for result in results)

        running = timed(on_dask, by_dask)
    print(f"{COUNT} JPEGs of {WIDTH} x {HEIGHT} to PNG, best of 3, {cores} cores:")
    print(f"  tarnvik batch (one worker process per core)        {batch:6.2f} s")
    print(f"  tarnvik.dask, LocalCluster of {cores} workers running  {running:6.2f} s  ({running / batch:.2f} x the batch;"
          f" goal <= 1.3)")
    print(f"  starting that LocalCluster                         {started:6.2f} s")


if __name__ == "__main__":
    main()
