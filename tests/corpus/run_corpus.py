#!/usr/bin/python3
"""Runs the command on every image file in the upstream tarballs of SOURCES (found by its first
bytes, whatever its name), each to a PNG in a folder of its own, several at once:
  - within TIME_LIMIT seconds (else it hung) and without a signal (a crash);
  - within the memory budget it is given plus the pipeline's own rows (peak resident memory);
  - exit 1 with a last line naming the file and nothing left in its folder, or exit 0 with the
    PNG alone, whose pixels are the filter's exact rule applied to libvips' decode of the input's
    first page (8-bit or 16-bit sRGB or grey, with or without alpha; a GIF's cut to its logical
    screen, as the command writes it), or, for inputs the command
    converts first (CMYK, Lab, float and such), of its size, each pixel one the filter can write.
Usage: run_corpus.py SOURCES WORK COMMAND [ARGUMENTS...]"""
import multiprocessing
import os
import shutil
import subprocess
import sys
import tarfile
import time

from exact_model import table

BUDGET_MB = 256
ROWS_MB = 128  # what the pipeline holds beyond the codecs' budget: rows per thread, libvips itself
TIME_LIMIT = 60
THREADS = 2
IN_FLIGHT = 6
LARGEST_CHECKED = 1 << 25  # pixels compared one by one; a larger output has its size checked

# Files that must be refused, and the words their line must hold: (project, the end of the
# path in its tarball, folders joined by "__") to the words.
REFUSED = {
    # Coded data that ends early, which libjpeg fills with grey and reports only as a warning.
    ("libgd2", "tests__webp__bug_double_free.jpg"): "Corrupt JPEG data: premature end of data segment",
}

# First bytes of the formats the projects test, and of those libvips refuses or blocks.
MAGIC = [b"\x89PNG", b"\xff\xd8", b"GIF8", b"II*\0", b"MM\0*", b"II+\0", b"MM\0+", b"BM", b"\0\0\0\x0cjP  ",
         b"\xffO\xffQ", b"\0\0\1\0", b"\0\0\2\0", b"/* XPM", b"8BPS", b"\x76\x2f\x31\x01", b"#?RADIANCE", b"SIMPLE",
         b"\xff\x0a", b"\0\0\0\x0cJXL "]


def is_image(start):
    if any(start.startswith(magic) for magic in MAGIC):
        return True
    if start[:4] == b"RIFF" and start[8:12] == b"WEBP":
        return True
    if start[4:8] == b"ftyp":  # AVIF, HEIF
        return True
    if start[:1] == b"P" and start[1:2] in b"1234567fF" and start[2:3] in b" \t\r\n#":  # PNM, PFM
        return True
    return b"<svg" in start[:1024]


def extract(sources, folder):
    """Every image file in the tarballs, as FOLDER/PROJECT/path; the list of (project, path)."""
    found = []
    for name in sorted(os.listdir(sources)):
        if ".orig.tar." not in name or name.endswith(".asc"):
            continue
        project = name.split("_")[0]
        with tarfile.open(os.path.join(sources, name)) as archive:
            for member in archive:
                if not member.isfile() or member.size == 0:
                    continue
                data = archive.extractfile(member).read()
                if not is_image(data[:1024]):
                    continue
                path = os.path.join(folder, project, member.name.replace("/", "__"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as out:
                    out.write(data)
                found.append((project, path))
    return found


def run(command, arguments, errors_path):
    """Status (negative for a signal, None for a hang), stderr and peak memory (MB) of one run."""
    with open(errors_path, "wb") as errors:
        process = subprocess.Popen(command + arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors)
    deadline = time.monotonic() + TIME_LIMIT
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            break
        if time.monotonic() > deadline:
            process.kill()
            os.wait4(process.pid, 0)
            return None, open(errors_path, errors="replace").read(), 0
        time.sleep(0.005)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, open(errors_path, errors="replace").read(), usage.ru_maxrss // 1024


# Per worker process: the filter's results for every (largest, smallest) pair, and which
# (red, green, blue) the filter can write at all.
model = None
writable = None


def start_worker():
    global model, writable
    import numpy
    rows = table()
    model = numpy.array(rows, dtype=numpy.uint8)
    writable = numpy.zeros((256, 256, 256), dtype=bool)
    for high in range(256):
        for low in range(high + 1):
            writable[rows[high][low]] = True


# libvips' own file format: a 64-byte header (sizes, band format, coding, interpretation), then
# the pixels.
UCHAR, USHORT = 0, 2
B_W, SRGB, RGB16, GREY16 = 1, 22, 25, 26


def libvips_decode(source, folder):
    """The first page as libvips' `vips copy` decodes it: (pixels as height x width x bands,
    band format, interpretation, coding)."""
    import numpy
    import struct
    copy = os.path.join(folder, "reference.v")
    subprocess.run(["vips", "copy", source, copy], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                   timeout=TIME_LIMIT)
    with open(copy, "rb") as f:
        header = f.read(64)
        width, height, bands, _, band_format, coding, interpretation = struct.unpack("<7i", header[4:32])
        sample = {UCHAR: numpy.uint8, USHORT: numpy.uint16}.get(band_format)
        data = None
        if sample is not None and coding == 0:
            count = width * height * bands
            data = numpy.frombuffer(f.read(count * numpy.dtype(sample).itemsize), dtype=sample, count=count)
            data = data.reshape(height, width, bands)
    os.remove(copy)
    # A GIF is written at its logical screen's size where libvips enlarges the canvas to its frames.
    with open(source, "rb") as f:
        start = f.read(10)
    if start[:4] == b"GIF8" and len(start) == 10:
        screen_width, screen_height = struct.unpack("<HH", start[6:10])
        if 0 < screen_width < width or 0 < screen_height < height:
            width, height = min(width, screen_width or width), min(height, screen_height or height)
            data = None if data is None else data[:height, :width]
    return width, height, bands, band_format, interpretation, coding, data


def check_output(source, output, folder):
    """What is wrong with the PNG the command wrote for `source` (None when nothing is), and how it
    was checked: "exact", "converted" or "size"."""
    import numpy
    from PIL import Image
    Image.MAX_IMAGE_PIXELS = None  # the command's own limit holds
    with Image.open(output) as written:
        size = written.size
        got = numpy.asarray(written) if size[0] * size[1] <= LARGEST_CHECKED else None
    header = subprocess.run(["vipsheader", "-f", "width", source], capture_output=True, text=True, timeout=TIME_LIMIT)
    if got is None:  # too large to hold twice here: its size alone
        height = subprocess.run(["vipsheader", "-f", "height", source], capture_output=True, text=True,
                                timeout=TIME_LIMIT)
        want = (int(header.stdout), int(height.stdout))
        return (None if size == want else f"{size[0]} x {size[1]}, where libvips reads {want[0]} x {want[1]}"), "size"
    if got.ndim == 2:
        got = got[:, :, numpy.newaxis]
    width, height, bands, band_format, interpretation, coding, data = libvips_decode(source, folder)
    if got.shape[:2] != (height, width):
        return f"{got.shape[1]} x {got.shape[0]}, where libvips reads {width} x {height}", "size"
    grey = interpretation in (B_W, GREY16) and bands in (1, 2)
    colour = interpretation in (SRGB, RGB16) and bands in (3, 4)
    if data is not None and (grey or colour):
        if data.dtype == numpy.uint16:
            data = (data >> 8).astype(numpy.uint8)  # the high byte, as the README says
        if got.shape[2] != bands:
            return f"{got.shape[2]} bands written for an input of {bands}", "exact"
        want = data.copy()
        if colour:
            rgb = data[:, :, :3]
            want[:, :, :3] = model[rgb.max(axis=2), rgb.min(axis=2)]
        wrong = numpy.argwhere((got != want).any(axis=2))
        if len(wrong):
            y, x = wrong[0]
            return (f"{len(wrong)} pixels differ from the filter applied to libvips' decode; at ({x}, {y}) "
                    f"{tuple(int(v) for v in got[y, x])}, expected {tuple(int(v) for v in want[y, x])}"), "exact"
        return None, "exact"
    # Converted first (CMYK, Lab, float...): every pixel is one the filter writes.
    if got.shape[2] >= 3:
        rgb = got[:, :, :3]
        stray = numpy.argwhere(~writable[rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]])
        if len(stray):
            y, x = stray[0]
            return (f"{len(stray)} pixels no recolouring gives, such as {tuple(int(v) for v in got[y, x])} "
                    f"at ({x}, {y})"), "converted"
    return None, "converted"


def refusal_for(project, source):
    """The words `source`'s refusal must hold, or None when it may go either way."""
    for (listed, ending), words in REFUSED.items():
        if listed == project and source.endswith("__" + ending):
            return words
    return None


def check_file(job):
    project, source, work, command = job
    folder = os.path.join(work, "out", project + "__" + os.path.basename(source))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    output = os.path.join(folder, "out.png")
    status, errors, peak = run(command, ["--max-memory", f"{BUDGET_MB}M", "--threads", str(THREADS), source,
                                         output], folder + ".stderr")
    lines = [line for line in errors.split("\n") if line]
    left = sorted(os.listdir(folder))
    name = os.path.relpath(source, os.path.join(work, "images"))
    problems = []
    how = None
    if status is None:
        problems.append(f"still running after {TIME_LIMIT} s")
    elif status < 0:
        problems.append(f"ended by signal {-status}: {errors.strip()}")
    elif status == 1:
        if not lines or not lines[-1].startswith(f"tarnvik: {source}: "):
            problems.append(f"exit 1 without a last line naming it: {errors.strip()}")
        if left:
            problems.append(f"failed but left {left}")
    elif status == 0:
        if left != ["out.png"]:
            problems.append(f"exit 0, and its folder holds {left}")
        else:
            try:
                wrong, how = check_output(source, output, folder)
            except Exception as error:  # libvips cannot read what was written, or the input again
                wrong = f"the output cannot be checked: {error}"
            if wrong:
                problems.append("exit 0 with a wrong image: " + wrong)
    else:
        problems.append(f"exit {status}: {errors.strip()}")
    words = refusal_for(project, source)
    if words is not None and (status != 1 or not lines or words not in lines[-1]):
        problems.append(f"exit {status}, where it must be refused with '{words}': {errors.strip()}")
    if peak > BUDGET_MB + ROWS_MB:
        problems.append(f"peak memory {peak} MB, past the budget of {BUDGET_MB} MB + {ROWS_MB} MB")
    shutil.rmtree(folder, ignore_errors=True)
    return project, name, status, how, problems


def main():
    sources, work = sys.argv[1:3]
    command = sys.argv[3:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    files = extract(sources, os.path.join(work, "images"))
    jobs = [(project, path, work, command) for project, path in files]
    with multiprocessing.Pool(IN_FLIGHT, initializer=start_worker) as pool:
        results = pool.map(check_file, jobs, chunksize=4)
    counts = {}
    checks = {"exact": 0, "converted": 0, "size": 0}
    problems = 0
    for project, name, status, how, found in results:
        done, failed, total = counts.get(project, (0, 0, 0))
        counts[project] = (done + (status == 0), failed + (status == 1), total + 1)
        if how:
            checks[how] += 1
        for problem in found:
            print(f"FAILED: {name}: {problem}", file=sys.stderr)
            problems += 1
    for project, (done, failed, total) in sorted(counts.items()):
        print(f"{project}: {total} files, {done} recoloured, {failed} refused with a reason")
    print(f"recoloured outputs checked pixel by pixel against the filter on libvips' decode: {checks['exact']}; "
          f"converted first, every pixel one the filter writes: {checks['converted']}; "
          f"by size alone (over {LARGEST_CHECKED} pixels): {checks['size']}")
    if not files:
        print("FAILED: no image files found in the tarballs", file=sys.stderr)
        problems += 1
    for project, ending in REFUSED:
        if not any(refusal_for(project, path) for listed, path in files if listed == project):
            print(f"FAILED: {project}'s {ending} is not in its tarball", file=sys.stderr)
            problems += 1
    print(f"{len(files)} files, {problems} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
