#!/usr/bin/python3
"""Runs the corpus of awkward images (tests/fixtures/corpus) through one command, file by file, as
the table below says it must go on that system: either it succeeds with pixels equal to the
filter's exact rule applied to an independent decode (PIL's), or it fails with exit 1 and one line
naming the file and the reason. Either way within the memory budget plus 64 MB, and leaving
nothing but its output behind.
Usage: check_corpus.py linux|windows FIXTURES WORK COMMAND [ARGUMENTS...]"""
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image

from exact_model import recolour

BUDGET_MB = 100
EXACT = "exact"


def fails(words):
    return ("fails", words)


# file: what the Linux command does, what the Windows command does, and how many runs (a verdict
# that once hung on thread timing is asked for several times).
CASES = {
    "grey2.png": (EXACT, EXACT, 1),
    "grey4.png": (EXACT, EXACT, 1),
    "grey4-interlaced.png": (EXACT, EXACT, 1),
    "grey4.tif": (EXACT, EXACT, 1),
    "rgb-trns.png": (EXACT, EXACT, 1),
    "offset-frame.gif": (EXACT, EXACT, 1),
    "frame-outside-screen.gif": (EXACT, EXACT, 1),
    "frame-outside-screen-transparent.gif": (EXACT, EXACT, 1),
    "frame-larger-than-screen.gif": (EXACT, EXACT, 1),
    "frame-beyond-screen.gif": (EXACT, EXACT, 1),
    "zero-width-frame.gif": (EXACT, EXACT, 1),
    "no-colour-table.gif": (fails("GIF without a colour table"), fails("GIF without a colour table"), 1),
    "bottom-up.tga": (fails("blocked as unsafe"), EXACT, 1),
    "top-down.tga": (fails("blocked as unsafe"), EXACT, 1),
    "signed8.tif": (fails("signed 8-bit"), fails("signed 8-bit"), 1),
    "signed16-grey.tif": (EXACT, EXACT, 1),
    "tag-claims-1g.tif": (fails("its TIFF tag 270 claims 1000000000 bytes, past the end of the file"),) * 2 + (1,),
    "bad-crc.png": (fails("IDAT chunk at byte 33 fails its CRC check"), fails("IDAT chunk at byte 33 fails its CRC check"), 1),
    "interlaced-bad-crc.png": (fails("fails its CRC check"), fails("fails its CRC check"), 1),
    "interlaced-bad-data.png": (fails(""), fails(""), 20),
    "progressive-cut-dc.jpg": (fails("Corrupt JPEG data: premature end of data segment"), fails(""), 20),
    "baseline-cut-early.jpg": (fails("Corrupt JPEG data: premature end of data segment"),
                               fails("its data holds less than its 64 x 64 pixel header claims"), 20),
    "empty-text-key.png": (EXACT, EXACT, 1),
    "r32.dds": (fails("blocked as unsafe"), fails("float DDS"), 1),
    "r32dx10.dds": (fails("blocked as unsafe"), fails("float DDS"), 1),
    "rle8.bmp": (fails("blocked as unsafe"), EXACT, 1),
    "rle4.bmp": (fails("blocked as unsafe"), EXACT, 1),
    "rle8-cut.bmp": (fails("its RLE data ends in row 8 of 16, where its end-of-bitmap code comes before"),) * 2 + (1,),
    "rle4-cut.bmp": (fails("its RLE data ends in row 1 of 2, before its end-of-bitmap code"),) * 2 + (1,),
    "bad-palette-index.bmp": (fails("a pixel has index 200, past its palette of 16 colours"),) * 2 + (1,),
    "os2-short-palette.bmp": (fails("a pixel has index 200, past its palette of 16 colours"),) * 2 + (1,),
    "jpeg-cut-with-end-marker.jpg": (fails("Corrupt JPEG data"), fails("its data holds less than its 96 x 64"), 1),
    "jpeg-claims-more-rows.jpg": (fails("Corrupt JPEG data"), fails("its data holds less than its 96 x 80"), 1),
    "jpeg-restart-interval-lost.jpg": (fails("Corrupt JPEG data"), fails("its data holds less than its 96 x 64"), 1),
    "trns-before-plte.png": (fails("its tRNS chunk at byte 33 comes before its PLTE chunk"),) * 2 + (1,),
}
# Files that claim more than the usual budget lets a decoder hold, run with a budget of their own
# (MB) so that they reach their decoders.
BUDGETS_MB = {"progressive-cut-dc.jpg": 1024}
for kind in ("tEXt", "iCCP", "pCAL", "sCAL", "sPLT"):
    CASES[f"claims-1g-{kind}.png"] = (fails(f"its {kind} chunk of 954 MB would be held at once, past the memory "
                                            f"budget of {BUDGET_MB} MB"),) * 2 + (1,)


def decoded(path):
    """The first page or frame as RGBA, by PIL and the command's documented rules."""
    image = Image.open(path)
    if image.mode == "I" and image.format == "TIFF":
        # Signed 16-bit grey: negative samples become 0, the others keep their high byte, as
        # unsigned 16-bit samples do (0 to 32767 become 0 to 127).
        grey = Image.new("L", image.size)
        grey.putdata([max(v, 0) >> 8 for v in image.getdata()])
        return grey.convert("RGBA")
    tile = image.tile[0][1] if image.tile else (0, 0) + image.size
    if image.format == "GIF":
        # The first frame on the logical screen, cut to it (PIL, as libvips, widens the screen to
        # the frame): outside the frame, transparent black (black, in a GIF that has no
        # transparency); a frame of no pixels leaves all of it transparent.
        left, top, right, bottom = tile
        with open(path, "rb") as f:
            screen_size = struct.unpack("<HH", f.read(10)[6:10])
        empty = right <= left or bottom <= top
        screen = Image.new("RGBA", screen_size, (0, 0, 0, 0 if "transparency" in image.info or empty else 255))
        if not empty:
            screen.paste(image.convert("RGBA").crop((left, top, right, bottom)), (left, top))
        return screen
    return image.convert("RGBA")


def expected(path):
    image = decoded(path)
    table = {}
    pixels = []
    for r, g, b, a in image.getdata():
        if (r, g, b) not in table:
            table[(r, g, b)] = recolour(r, g, b)
        pixels.append(table[(r, g, b)] + (a,))
    return image.size, pixels


def run(command, arguments):
    process = subprocess.Popen(command + arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = process.stderr.read().decode("utf-8", "replace").replace("\r", "")
    _, status, usage = os.wait4(process.pid, 0)
    process.stderr.close()
    return os.waitstatus_to_exitcode(status), errors, usage.ru_maxrss // 1024


def check(system, fixtures, work, command):
    problems = []
    for name, (linux, windows, runs) in sorted(CASES.items()):
        want = linux if system == "linux" else windows
        source = os.path.join(fixtures, name)
        for attempt in range(runs if system == "linux" else 1):
            out_dir = os.path.join(work, "out")
            shutil.rmtree(out_dir, ignore_errors=True)
            os.makedirs(out_dir)
            output = os.path.join(out_dir, os.path.splitext(name)[0] + ".png")
            budget = BUDGETS_MB.get(name, BUDGET_MB)
            status, errors, peak = run(command, ["--max-memory", f"{budget}M", source, output])
            lines = [line for line in errors.split("\n") if line]
            left = sorted(os.listdir(out_dir))
            what = f"{name} (run {attempt + 1})"
            if peak > budget + 64:
                problems.append(f"{what}: peak memory {peak} MB, past the budget of {budget} MB + 64 MB")
            if want == EXACT:
                if status != 0:
                    problems.append(f"{what}: exit {status}, expected success: {errors.strip()}")
                    continue
                if left != [os.path.basename(output)]:
                    problems.append(f"{what}: the output folder holds {left}")
                    continue
                size, pixels = expected(source)
                result = Image.open(output).convert("RGBA")
                if result.size != size:
                    problems.append(f"{what}: {result.size[0]} x {result.size[1]}, expected {size[0]} x {size[1]}")
                    continue
                # A wholly transparent pixel has no colour to compare (libvips gives a GIF's
                # transparent index as black, PIL as its palette colour).
                wrong = [i for i, (got, exp) in enumerate(zip(result.getdata(), pixels))
                         if got != exp and (got[3], exp[3]) != (0, 0)]
                if wrong:
                    i = wrong[0]
                    problems.append(f"{what}: {len(wrong)} pixels differ; at ({i % size[0]}, {i // size[0]}) "
                                    f"{result.getdata()[i]}, expected {pixels[i]}")
            else:
                failure = [line for line in lines if line.startswith(f"tarnvik: {source}: ") and want[1] in line]
                if status != 1 or len(failure) != 1 or not lines[-1] in failure:
                    problems.append(f"{what}: exit {status}, expected exit 1 and one line naming it with "
                                    f"'{want[1]}': {errors.strip()}")
                if left:
                    problems.append(f"{what}: failed but left {left}")
    return problems


def main():
    system, fixtures, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    problems = check(system, fixtures, work, sys.argv[4:])
    for problem in problems:
        print("FAILED: " + problem, file=sys.stderr)
    print(f"{len(CASES)} files, {len(problems)} problems")
    sys.exit(1 if problems else 0)


main()
