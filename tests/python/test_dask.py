"""tarnvik.dask against the command's own batch: a LocalCluster of two worker processes over
fifty files, some damaged, gives the same files and the same reasons; a worker killed in the
middle of a batch on a dask-scheduler with two dask-workers loses no file and leaves nothing
half-written."""

import os
import signal
import socket
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from distributed import Client, LocalCluster
from PIL import Image

import tarnvik.dask


def write_images(folder, count, size, seed=0, formats=("png", "jpg")):
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(seed)
    names = []
    for i in range(count):
        name = os.path.join(folder, f"f{i:02d}.{formats[i % len(formats)]}")
        # Smooth colours with some noise: compresses like a photograph, and every pixel differs.
        y, x = np.mgrid[0:size[1], 0:size[0]]
        base = np.stack([x * 255 // size[0], y * 255 // size[1], (x + y) * 127 // sum(size)], -1)
        pixels = np.clip(base + rng.integers(-20, 20, base.shape), 0, 255).astype(np.uint8)
        Image.fromarray(pixels).save(name)
        names.append(name)
    return names


def damage(folder, good):
    """Five damaged files beside the good ones: three that fail, two no loader takes at all."""
    with open(good[0], "rb") as png, open(good[1], "rb") as jpeg:
        png_bytes, jpeg_bytes = png.read(), jpeg.read()
    broken = {"cut.png": png_bytes[:len(png_bytes) // 3], "short.jpg": jpeg_bytes[:len(jpeg_bytes) // 2],
              "noise.png": bytes(range(256)) * 8, "empty.jpg": b"",
              "flipped.png": png_bytes[:100] + bytes(b ^ 0x5A for b in png_bytes[100:200]) + png_bytes[200:]}
    for name, data in broken.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)


def tree(folder):
    """Every file under `folder`, by relative name, with its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, folder)] = file.read()
    return files


def command_batch(command, inputs, out_dir, *options):
    """The command's own batch, one thread a file as the tasks on one-thread Dask workers run it:
    with more, libvips may or may not add the saver's line to a damaged file's reason."""
    run = subprocess.run([command, "--threads", "1", *options, *inputs, "--out-dir", out_dir], capture_output=True,
                         text=True)
    lines = [line[len("tarnvik: "):] for line in run.stderr.splitlines() if not line.endswith("files failed")]
    return run.returncode, sorted(lines)


def test_a_local_cluster_gives_the_command_s_files_and_reasons(work_dir, command):
    images = os.path.join(work_dir, "in")
    good = write_images(images, 40, (160, 120))
    good += write_images(os.path.join(images, "sub"), 4, (90, 70), seed=1)
    damage(images, good)
    named = write_images(os.path.join(work_dir, "other"), 1, (50, 40), seed=2)  # in/f00.png's output too
    inputs = [images] + named
    assert len(good) + 5 + 1 == 50
    by_command = os.path.join(work_dir, "by-command")
    status, command_lines = command_batch(command, inputs, by_command, "--recursive", "--format", "png")
    skipped = "2 files in the folders skipped: no loader here reads them"
    assert status == 1 and skipped in command_lines and len(command_lines) == 5
    command_lines.remove(skipped)
    by_dask = os.path.join(work_dir, "by-dask")
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        with pytest.warns(UserWarning) as caught:
            results = tarnvik.dask.recolour_files(inputs, by_dask, client=client, format="png", recursive=True)
    assert [str(warning.message) for warning in caught] == ["tarnvik: " + skipped.replace(" skipped", " would be skipped")]
    assert tree(by_dask) == tree(by_command)
    assert len(tree(by_dask)) == 44
    assert len(results) == 48
    failed = [result for result in results if not result.ok]
    assert sorted(f"{result.input}: {result.error}".replace(by_dask, by_command) for result in failed) == command_lines
    for result in results:
        if result.ok:
            assert os.path.isfile(result.output) and result.output.startswith(by_dask + "/")
        else:
            assert result.output is None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start(arguments):
    return subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def live_commands(out_dir):
    """Processes whose command line names `out_dir`: commands a dead worker left running."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if out_dir.encode() in cmdline.read():
                    found.append(pid)
        except OSError:
            pass
    return found


def start_cluster(workers):
    """A dask-scheduler and `workers` dask-worker processes (no nanny, so that a killed one stays
    dead) on 127.0.0.1: the scheduler's address and the processes, the scheduler last."""
    address = f"tcp://127.0.0.1:{free_port()}"
    scheduler = start(["dask-scheduler", "--host", "127.0.0.1", "--port", address.rsplit(":", 1)[1],
                       "--dashboard-address", ":0"])
    return address, [start(["dask-worker", address, "--nthreads", "1", "--no-nanny", "--host", "127.0.0.1",
                            "--dashboard-address", ":0"]) for _ in range(workers)] + [scheduler]


def stop_cluster(processes):
    """The workers, then the scheduler: asked to stop, and killed when a worker's goodbye to a
    scheduler that is going too hangs."""
    for process in processes:
        if process.poll() is None:
            process.terminate()
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=15)


def test_the_shell_command_on_a_scheduler(work_dir, command):
    images = write_images(os.path.join(work_dir, "in"), 3, (64, 48))
    damage(os.path.join(work_dir, "in"), images)
    inputs = images + [os.path.join(work_dir, "in", "cut.png")]
    by_command = os.path.join(work_dir, "by-command")
    status, command_lines = command_batch(command, inputs, by_command)
    address, processes = start_cluster(1)
    try:
        by_dask = os.path.join(work_dir, "by-dask")
        run = subprocess.run([sys.executable, "-m", "tarnvik.dask", "--scheduler", address, *inputs,
                              "--out-dir", by_dask], capture_output=True, text=True, timeout=240)
        assert (run.returncode, status) == (1, 1), run.stderr
        lines = [line for line in run.stderr.splitlines() if line.startswith("tarnvik.dask: ")]
        assert lines[-1] == "tarnvik.dask: 1 of 4 files failed"
        assert [line[len("tarnvik.dask: "):].replace(by_dask, by_command) for line in lines[:-1]] == command_lines
        assert tree(by_dask) == tree(by_command)
        wrong = subprocess.run([sys.executable, "-m", "tarnvik.dask", "--scheduler", address, *inputs,
                                "--out-dir", by_dask, "--format", "nope"], capture_output=True, text=True)
        assert wrong.returncode == 2 and "--format nope" in wrong.stderr, wrong.stderr
    finally:
        stop_cluster(processes)


def test_a_worker_killed_mid_batch_loses_no_file_and_leaves_no_temporary(work_dir, command):
    images = write_images(os.path.join(work_dir, "in"), 24, (1400, 1000), formats=("png",))
    by_command = os.path.join(work_dir, "by-command")
    assert command_batch(command, images, by_command)[0] == 0
    address, processes = start_cluster(2)
    workers = processes[:2]
    by_dask = os.path.join(work_dir, "by-dask")
    try:
        with Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            outcome = {}
            batch = threading.Thread(target=lambda: outcome.update(
                results=tarnvik.dask.recolour_files(images, by_dask, client=client)))
            batch.start()
            # Killed once the workers are writing (a temporary of each is there), well before the end.
            deadline = time.monotonic() + 120
            while (not os.path.isdir(by_dask) or len(os.listdir(by_dask)) < 2) and time.monotonic() < deadline:
                time.sleep(0.01)
            os.kill(workers[0].pid, signal.SIGKILL)
            batch.join(timeout=240)
            assert not batch.is_alive()
        killed_while = len(os.listdir(by_dask))
        results = outcome["results"]
        assert all(result.ok for result in results), [result.error for result in results if not result.ok]
        assert sorted(os.listdir(by_dask)) == sorted(os.listdir(by_command))  # each once, no temporary
        assert tree(by_dask) == tree(by_command)
        assert killed_while == len(images)
        # The dead worker's command ended with it, removing what it was writing.
        assert live_commands(by_dask) == []
    finally:
        stop_cluster(processes)


@pytest.fixture(scope="module")
def threaded_client():
    """A cluster of threads in this process: tasks see what the test changes after the plan."""
    with LocalCluster(n_workers=1, threads_per_worker=2, processes=False, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        yield client


def test_an_input_replaced_by_a_folder_after_the_plan_fails_alone(work_dir, threaded_client, monkeypatch):
    images = write_images(os.path.join(work_dir, "in"), 4, (40, 30), formats=("png",))
    replaced = images[1]
    real_plan = tarnvik.dask.plan

    def plan_then_replace(*arguments, **options):
        planned = real_plan(*arguments, **options)
        os.remove(replaced)
        # A folder holding an image named as another input: walking it would overwrite that output.
        write_images(replaced, 1, (20, 10), seed=9, formats=("png",))
        return planned

    monkeypatch.setattr(tarnvik.dask, "plan", plan_then_replace)
    out_dir = os.path.join(work_dir, "out")
    results = tarnvik.dask.recolour_files(images, out_dir, client=threaded_client)
    assert [result.input for result in results] == images
    assert [result.ok for result in results] == [True, False, True, True]
    assert "no longer a regular file" in results[1].error, results[1].error
    assert sorted(os.listdir(out_dir)) == ["f00.png", "f02.png", "f03.png"]
    by_command = os.path.join(work_dir, "by-command")
    assert command_batch(tarnvik.dask.command.find_command(), [images[0]], by_command)[0] == 0
    assert tree(by_command)["f00.png"] == tree(out_dir)["f00.png"]  # not the folder's f00.png


def test_output_over_its_own_input_is_refused_before_anything_is_written(work_dir, threaded_client):
    folder = os.path.join(work_dir, "photos")
    write_images(folder, 3, (40, 30))
    before = tree(folder)
    for out_dir in (folder, os.path.join(folder, ".", "")):
        with pytest.raises(ValueError) as raised:
            tarnvik.dask.recolour_files(folder, out_dir, client=threaded_client)
        assert "would replace its own input" in str(raised.value) and "f00.png" in str(raised.value)
    assert tree(folder) == before


def test_results_come_in_the_order_of_the_inputs(work_dir, threaded_client):
    a = write_images(os.path.join(work_dir, "a"), 3, (20, 10), formats=("png",))
    b = write_images(os.path.join(work_dir, "b"), 1, (20, 10), formats=("png",))
    missing = os.path.join(work_dir, "missing.png")
    inputs = [a[2], b[0], missing, os.path.join(work_dir, "a")]  # b's f00.png and a's clash with earlier ones
    results = tarnvik.dask.recolour_files(inputs, os.path.join(work_dir, "out"), client=threaded_client)
    # Within the folder, as the command's plan lists them: the files it writes, then those refused.
    assert [result.input for result in results] == [a[2], b[0], missing, a[1], a[0], a[2]]
    assert [result.ok for result in results] == [True, True, False, True, False, False]


def wrapped_command(work_dir, command, name, task_run):
    """A command that runs `task_run` (shell, with $runs the task runs before this one) when it
    runs a task (--results), and the real command after it."""
    script = os.path.join(work_dir, f"{name}.sh")
    counter = os.path.join(work_dir, f"{name}.count")
    with open(script, "w") as file:
        file.write(f"""#!/bin/sh
case " $* " in *" --results "*)
  runs=$(cat '{counter}' 2>/dev/null || echo 0); echo $((runs + 1)) > '{counter}'
  {task_run} ;;
esac
exec '{command}' "$@"
""")
    os.chmod(script, 0o755)
    return script, counter


# How the task's command ends on its first runs: the shell that does it, whether the file is
# then written, the task runs seen, and the reason given when it is not.
ENDINGS = {
    "SIGKILL once": ('[ "$runs" -lt 1 ] && kill -KILL $$', True, 2, None),
    "SIGKILL every time": ("kill -KILL $$", False, 2, "the tarnvik command was killed by signal 9 (SIGKILL), twice"),
    "an interrupt": ("kill -INT $$", False, 1, "the tarnvik command was killed by signal 2 (SIGINT)"),
}


@pytest.mark.parametrize("name", ENDINGS)
def test_a_command_killed_by_sigkill_is_run_once_more_then_named(work_dir, command, threaded_client, monkeypatch,
                                                                  name):
    task_run, ok, runs, reason = ENDINGS[name]
    images = write_images(os.path.join(work_dir, "in"), 1, (20, 10), formats=("png",))
    script, counter = wrapped_command(work_dir, command, "ending", task_run)
    monkeypatch.setenv("TARNVIK_COMMAND", script)
    results = tarnvik.dask.recolour_files(images, os.path.join(work_dir, "out"), client=threaded_client)
    assert [result.ok for result in results] == [ok]
    with open(counter) as seen:
        assert int(seen.read()) == runs
    assert results[0].error == reason


def test_files_a_failed_command_did_not_finish_get_their_own_lines(work_dir, command, monkeypatch):
    images = write_images(os.path.join(work_dir, "in"), 2, (20, 10), formats=("png",))
    # One task's command names the first file's trouble and stops before either is done.
    script, _ = wrapped_command(work_dir, command, "stops",
                                f"echo 'tarnvik: {images[0]}: the disk went away' >&2; echo 'tarnvik: other' >&2; exit 3")
    monkeypatch.setenv("TARNVIK_COMMAND", script)
    results = tarnvik.dask.command.recolour_group(images, os.path.join(work_dir, "out"))
    assert [result.error for result in results] == ["the disk went away", "the tarnvik command ended with status 3"]


def test_a_scheduler_that_goes_away_is_named(work_dir):
    images = write_images(os.path.join(work_dir, "in"), 12, (1400, 1000), formats=("png",))
    address, processes = start_cluster(1)
    by_dask = os.path.join(work_dir, "by-dask")
    try:
        with Client(address, timeout=60) as client:
            client.wait_for_workers(1, timeout=60)
            outcome = {}

            def batch():
                try:
                    tarnvik.dask.recolour_files(images, by_dask, client=client)
                except Exception as failure:  # what the caller sees
                    outcome["failure"] = failure

            running = threading.Thread(target=batch)
            running.start()
            deadline = time.monotonic() + 120
            while not os.path.isdir(by_dask) or not os.listdir(by_dask):
                assert time.monotonic() < deadline
                time.sleep(0.01)
            processes[-1].kill()
            running.join(timeout=240)
            assert not running.is_alive()
        failure = outcome["failure"]
        assert isinstance(failure, ConnectionError), repr(failure)
        assert f"the Dask scheduler at {address} went away" in str(failure)
    finally:
        stop_cluster(processes)


# Scripts that call recolour_files() without a client, as a user writes them first: where the
# call sits, and whether the script may run it.
SCRIPTS = {
    "at the top level": ("results = tarnvik.dask.recolour_files(IMAGE, OUT)\nprint(len(results))\n", False),
    "in a function called at the top level": ("def main():\n    return tarnvik.dask.recolour_files(IMAGE, OUT)\n\n"
                                              "print(len(main()))\n", False),
    "under the guard": ("def main():\n    return tarnvik.dask.recolour_files(IMAGE, OUT)\n\n"
                        "if __name__ == \"__main__\":\n    print(len(main()))\n", True),
}


@pytest.mark.parametrize("name", SCRIPTS)
def test_a_script_without_the_main_guard_gets_one_clear_error(work_dir, name):
    body, runs = SCRIPTS[name]
    image = write_images(os.path.join(work_dir, "in"), 1, (20, 10), formats=("png",))[0]
    out_dir = os.path.join(work_dir, "out")
    script = os.path.join(work_dir, "script.py")
    with open(script, "w") as file:
        file.write(f"import tarnvik.dask\nIMAGE, OUT = {image!r}, {out_dir!r}\n" + body)
    run = subprocess.run([sys.executable, script], capture_output=True, text=True, timeout=120)
    if runs:
        assert (run.returncode, run.stdout) == (0, "1\n"), run.stderr[-2000:]
        assert os.listdir(out_dir) == ["f00.png"]
    else:
        assert run.returncode == 1
        assert run.stderr.count("put the call under `if __name__ == \"__main__\":`") == 1, run.stderr[-2000:]
        assert len(run.stderr.splitlines()) < 20 and not os.path.exists(out_dir)
