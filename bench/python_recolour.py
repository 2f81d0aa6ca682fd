"""tarnvik.recolour on 4096 x 4096 RGB arrays (a photo crop, noise) against the module's own
Process in C on the same pixels (bench_process on the same files, one thread) and OpenCV's HSV
round trip with the hue set (python3-opencv). The machine is shared: the contenders take turns,
round after round, and each figure is the median of its rounds.
Usage: PYTHONPATH=BUILD/python python3 python_recolour.py BUILD/bench/bench_process IMAGE_FOLDER
(IMAGE_FOLDER: what bench/bench_images.sh makes)"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import tarnvik

SIDE = 4096
ROUNDS = 9
CALLS = 5  # per round: the mean of these, as Google Benchmark's figure is a mean over its iterations
IMAGES = ("photo", "noise")


def seconds_per_call(run):
    start = time.perf_counter()
    for _ in range(CALLS):
        run()
    return (time.perf_counter() - start) / CALLS


def module_seconds(bench_process, folder):
    """Process's seconds on each image file, one run of bench_process."""
    images = [f"--image={name}:{os.path.join(folder, name + '.rgb')}" for name in IMAGES]
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run([bench_process, *images, f"--benchmark_filter=^Process/({'|'.join(IMAGES)})$",
                        "--benchmark_min_time=0.3", f"--benchmark_out={report.name}", "--benchmark_out_format=json"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        runs = json.load(report)["benchmarks"]
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}
    return {run["name"].split("/")[1]: run["real_time"] * unit[run["time_unit"]] for run in runs}


def main():
    bench_process, folder = sys.argv[1], sys.argv[2]
    rgb = {name: np.fromfile(os.path.join(folder, name + ".rgb"), np.uint8).reshape(SIDE, SIDE, 3) for name in IMAGES}
    out = np.empty_like(rgb["photo"])
    contenders = {}
    for name, pixels in rgb.items():
        bgr = np.ascontiguousarray(pixels[..., ::-1])
        contenders[f"recolour RGB, 1 thread, into out, {name}"] = lambda p=pixels: tarnvik.recolour(p, out=out, threads=1)
        contenders[f"recolour RGB, 1 thread, new array, {name}"] = lambda p=pixels: tarnvik.recolour(p, threads=1)
        contenders[f"recolour BGR, 1 thread, into out, {name}"] = lambda b=bgr: tarnvik.recolour(b, "BGR", out=out,
                                                                                               threads=1)
        contenders[f"recolour RGB, all cores, into out, {name}"] = lambda p=pixels: tarnvik.recolour(p, out=out)
    try:
        import cv2
    except ImportError:
        cv2 = None
    threads = 1
    if cv2 is not None:
        threads = cv2.getNumThreads()

        def opencv(pixels, count):
            cv2.setNumThreads(count)
            hsv = cv2.cvtColor(pixels, cv2.COLOR_RGB2HSV)
            hsv[..., 0] = 105  # 210 degrees in OpenCV's 8-bit hue (degrees / 2)
            return cv2.cvtColor(hsv, cv2.COLOR_HSV2RGB)
        contenders["OpenCV RGB->HSV->RGB, 1 thread, photo"] = lambda: opencv(rgb["photo"], 1)
        contenders[f"OpenCV RGB->HSV->RGB, {threads} threads, photo"] = lambda: opencv(rgb["photo"], threads)
    for run in contenders.values():
        run()  # warm: pages touched, threads started
    rounds = {}
    for _ in range(ROUNDS):
        for name, seconds in module_seconds(bench_process, folder).items():
            rounds.setdefault(f"module Process in C, BGR rows, 1 thread, {name}", []).append(seconds)
        for name, run in contenders.items():
            rounds.setdefault(name, []).append(seconds_per_call(run))
    times = {name: statistics.median(values) for name, values in rounds.items()}
    pixels = SIDE * SIDE
    print(f"{SIDE} x {SIDE}, medians of {ROUNDS} rounds taken in turn (Python: mean of {CALLS} calls a round; "
          "Process: one bench_process run a round):")
    for name, seconds in times.items():
        print(f"  {name:52s} {seconds * 1e3:8.2f} ms  {pixels / seconds / 1e6:8.0f} Mpx/s")
    for name in IMAGES:
        c_time = times[f"module Process in C, BGR rows, 1 thread, {name}"]
        one = times[f"recolour RGB, 1 thread, into out, {name}"]
        print(f"Python recolour / Process (RGB, {SIDE} x {SIDE}, one thread, {name}): {one / c_time:.2f} x "
              "(goal <= 1.2 x)")
        print(f"  new array / Process ({name}): {times[f'recolour RGB, 1 thread, new array, {name}'] / c_time:.2f} x;"
              f" BGR into out / Process: {times[f'recolour BGR, 1 thread, into out, {name}'] / c_time:.2f} x")
    if cv2 is not None:
        one = times["recolour RGB, 1 thread, into out, photo"]
        print(f"OpenCV 1 thread / recolour 1 thread (photo): "
              f"{times['OpenCV RGB->HSV->RGB, 1 thread, photo'] / one:.1f} x (goal >= 20 x)")
        print(f"OpenCV {threads} threads / recolour all cores (photo): "
              f"{times[f'OpenCV RGB->HSV->RGB, {threads} threads, photo'] / times['recolour RGB, all cores, into out, photo']:.1f} x")


if __name__ == "__main__":
    main()
