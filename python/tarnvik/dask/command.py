"""The tarnvik command, which does all per-file work, so that files on the cluster go through
exactly the command's rules: its plan (output names, clash checks), its temporaries beside the
targets, its reasons."""

import os
import shutil
import signal
import stat
import subprocess
import warnings
from typing import NamedTuple, Optional


class FileResult(NamedTuple):
    """One input's outcome: `output` is the file written, `error` None; or `output` is None and
    `error` the command's reason (its line is "INPUT: ERROR")."""
    input: str
    output: Optional[str]
    error: Optional[str]

    @property
    def ok(self):
        return self.error is None


def find_command():
    """TARNVIK_COMMAND, else the command installed beside this package (pip install), else the
    one in the install prefix this package is under, else `tarnvik` on PATH."""
    named = os.environ.get("TARNVIK_COMMAND")
    if named:
        return named
    package = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    # PREFIX/lib/pythonX.Y/dist-packages/tarnvik -> PREFIX/bin/tarnvik
    prefix_bin = os.path.join(package, os.pardir, os.pardir, os.pardir, os.pardir, "bin", "tarnvik")
    for candidate in (os.path.join(package, "tarnvik"), os.path.normpath(prefix_bin)):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    found = shutil.which("tarnvik")
    if found is None:
        raise FileNotFoundError("the tarnvik command is not beside this package, in its prefix or on PATH "
                                "(TARNVIK_COMMAND names one)")
    return found


def _options(format, recursive, trust_input):
    options = []
    if format is not None:
        options += ["--format", format]
    if recursive:
        options.append("--recursive")
    if trust_input:
        options.append("--trust-input")
    return options


def _records(output):
    """The command's NUL-ended fields, three a record, as FileResults."""
    fields = output.split(b"\0")[:-1]
    results = []
    for i in range(0, len(fields) - 2, 3):
        name, written, reason = (os.fsdecode(field) for field in fields[i:i + 3])
        results.append(FileResult(name, written or None, reason or None) if written or reason
                       else FileResult(name, None, "the command gave no outcome"))
    return results


def plan(inputs, out_dir, format=None, recursive=False, trust_input=False):
    """The command's plan for `inputs` into `out_dir`, nothing written: a FileResult per input,
    with the output it will get (`error` None), or the reason it is refused."""
    run = subprocess.run([find_command(), "--plan", "--out-dir", os.fspath(out_dir),
                          *_options(format, recursive, trust_input), "--", *map(os.fspath, inputs)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if run.returncode != 0:
        raise ValueError(os.fsdecode(run.stderr).strip() or f"tarnvik --plan ended with status {run.returncode}")
    # Files in folders that no loader reads are skipped, as the command's one line says.
    for line in os.fsdecode(run.stderr).splitlines():
        warnings.warn(line, stacklevel=3)
    return _records(run.stdout)


def _worker_threads():
    """The threads of the Dask worker running this task (1 outside one): as many as the command
    gets for its file, since the workers on a machine are sized to share its cores."""
    try:
        from distributed import get_worker

        worker = get_worker()
        state = getattr(worker, "state", worker)  # where distributed 2022.12 and later keep it
        return max(1, state.nthreads)
    except (ImportError, ValueError):
        return 1


def _not_a_file(path):
    """Why the planned file `path` may not go to the command now, or None: the command walks a
    folder it is given, and one put in a file's place after the plan is not the command's to walk."""
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return "it is no longer a regular file (it was one when the batch was planned)"
    except OSError:
        pass  # gone: the command says so in its own words
    return None


def _own_lines(stderr, inputs):
    """The command's line for each input that has one ("tarnvik: INPUT: REASON"), by input."""
    lines = {}
    for line in os.fsdecode(stderr).splitlines():
        for name in inputs:
            if line.startswith(f"tarnvik: {name}: "):
                lines.setdefault(name, line[len(f"tarnvik: {name}: "):])
    return lines


def _ended(returncode):
    if returncode < 0:
        return f"the tarnvik command was killed by signal {-returncode} ({signal.Signals(-returncode).name})"
    return f"the tarnvik command ended with status {returncode}"


def recolour_group(inputs, out_dir, format=None, trust_input=False):
    """Runs the command on `inputs`, whose outputs the plan put in `out_dir`, one file at a
    time, and returns a FileResult for each. A command killed by SIGKILL (the kernel's
    out-of-memory killer, an operator's kill -9) is run once more for the files it did not
    finish. The command dies with the process that runs this (SIGTERM through setpriv's
    parent-death signal), so a killed Dask worker leaves none of its temporaries behind: the
    command removes them on SIGTERM."""
    os.makedirs(out_dir, exist_ok=True)
    results = {}
    for name in inputs:
        reason = _not_a_file(name)
        if reason is not None:
            results[name] = FileResult(name, None, reason)
    for attempt in range(2):
        pending = [name for name in inputs if name not in results]
        if not pending:
            break
        arguments = ["setpriv", "--pdeathsig", "TERM", find_command(), "--results", "--jobs", "1",
                     "--threads", str(_worker_threads()), "--out-dir", out_dir,
                     *_options(format, False, trust_input), "--", *pending]
        run = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        results.update((result.input, result) for result in _records(run.stdout) if result.input in pending)
        # Only SIGKILL is run again: another signal (an interrupt, a stop) is meant for the batch.
        if run.returncode != -signal.SIGKILL:
            break
    # Files the command did not get to: their own lines say why, else how the command ended.
    own = _own_lines(run.stderr, pending)
    ended = _ended(run.returncode) + (", twice" if run.returncode == -signal.SIGKILL else "")
    return [results.get(name) or FileResult(name, None, own.get(name, ended)) for name in inputs]
