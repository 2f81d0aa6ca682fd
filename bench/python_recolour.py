"""tarnvik.recolour on a 4096 x 4096 RGB array against the module's own Process on the same
number of pixels in C (bench_process, one thread; the best of each) and OpenCV's HSV round trip with the hue set
(python3-opencv). Usage: PYTHONPATH=BUILD/python python3 python_recolour.py BUILD/bench/bench_process"""

import json
import subprocess
import sys
import tempfile
import time

import numpy as np

import tarnvik

SIDE = 4096


def best_seconds(run, repeats=15):
    run()  # warm: pages touched, threads started
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def module_seconds(bench_process):
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run([bench_process, f"--benchmark_filter=^Process/{SIDE}x{SIDE}$", "--benchmark_min_time=1",
                        "--benchmark_repetitions=5",
                        f"--benchmark_out={report.name}", "--benchmark_out_format=json"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        runs = json.load(report)["benchmarks"]
    seconds = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}
    return min(run["real_time"] * seconds[run["time_unit"]] for run in runs if run["run_type"] == "iteration")


def main():
    rgb = np.random.default_rng(1).integers(0, 256, (SIDE, SIDE, 3), np.uint8)
    bgr = np.ascontiguousarray(rgb[..., ::-1])
    out = np.empty_like(rgb)
    c_time = module_seconds(sys.argv[1])
    rows = []
    rows.append(("recolour RGB, 1 thread, new array", best_seconds(lambda: tarnvik.recolour(rgb, threads=1))))
    rows.append(("recolour RGB, 1 thread, into out", best_seconds(lambda: tarnvik.recolour(rgb, out=out, threads=1))))
    rows.append(("recolour BGR, 1 thread, into out", best_seconds(lambda: tarnvik.recolour(bgr, "BGR", out=out,
                                                                                         threads=1))))
    rows.append(("recolour RGB, all cores, into out", best_seconds(lambda: tarnvik.recolour(rgb, out=out))))
    try:
        import cv2
    except ImportError:
        cv2 = None
    if cv2 is not None:
        def opencv():
            hsv = cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV)
            hsv[..., 0] = 105  # 210 degrees in OpenCV's 8-bit hue (degrees / 2)
            return cv2.cvtColor(hsv, cv2.COLOR_HSV2RGB)
        threads = cv2.getNumThreads()
        cv2.setNumThreads(1)
        rows.append(("OpenCV RGB->HSV->RGB, 1 thread", best_seconds(opencv)))
        cv2.setNumThreads(threads)
        rows.append((f"OpenCV RGB->HSV->RGB, {threads} threads", best_seconds(opencv)))
    # The machine's load drifts: Process is timed before and after the rest, the better kept.
    c_time = min(c_time, module_seconds(sys.argv[1]))
    rows.insert(0, ("module Process in C, BGR, 1 thread", c_time))
    pixels = SIDE * SIDE
    print(f"{SIDE} x {SIDE} RGB, best of 15 (Process: best of 5 repetitions of bench_process, before and after):")
    for name, seconds in rows:
        print(f"  {name:46s} {seconds * 1e3:8.2f} ms  {pixels / seconds / 1e6:8.0f} Mpx/s")
    times = dict(rows)
    one = times["recolour RGB, 1 thread, into out"]
    print(f"recolour RGB 1 thread (into out) / Process in C: {one / c_time:.2f}  (goal <= 1.2)")
    print(f"recolour RGB 1 thread (new array) / Process in C: {times['recolour RGB, 1 thread, new array'] / c_time:.2f}")
    if cv2 is not None:
        print(f"OpenCV 1 thread / recolour 1 thread: {times['OpenCV RGB->HSV->RGB, 1 thread'] / one:.1f}  (goal >= 20)")
        print(f"OpenCV {threads} threads / recolour all cores: "
              f"{times[f'OpenCV RGB->HSV->RGB, {threads} threads'] / times['recolour RGB, all cores, into out']:.1f}")


if __name__ == "__main__":
    main()
