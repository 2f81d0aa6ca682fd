"""recolour_files(): image files recoloured on a Dask distributed cluster, in groups of a few
files per task, each group through the tarnvik command on the worker that runs it. The files
must be at the same paths on every worker (a shared file system)."""

import ast
import os
import sys
from concurrent.futures import CancelledError

from .command import FileResult, plan, recolour_group

__all__ = ["recolour_files", "FileResult"]

# The files are cut into rounds of one task per worker thread, as few rounds as keep tasks at
# most _MAX_GROUP files, and the tasks of a round the same size: each task's command start (two
# processes, tens of milliseconds) is shared by many small files, and no thread is left with one
# extra task at the end. A killed worker's task is run again whole, which bounds the group too.
_MAX_GROUP = 64


def _groups(planned, workers):
    """The planned files in groups of the same output folder, of a size that spreads them evenly
    over `workers` worker threads."""
    workers = max(1, workers)
    rounds = -(-len(planned) // (workers * _MAX_GROUP))
    size = max(1, -(-len(planned) // (workers * rounds)))
    by_folder = {}
    for result in planned:
        by_folder.setdefault(os.path.dirname(result.output), []).append(result.input)
    return [(folder, names[i:i + size]) for folder, names in by_folder.items() for i in range(0, len(names), size)]


_GUARD_NEEDED = ("tarnvik.dask.recolour_files() starts a LocalCluster, whose worker processes import the main "
                 "script again: put the call under `if __name__ == \"__main__\":`")


def _is_main_test(test):
    """Whether `test` is `__name__ == "__main__"`, either way round."""
    if not (isinstance(test, ast.Compare) and len(test.ops) == 1 and isinstance(test.ops[0], ast.Eq)):
        return False
    sides = {ast.dump(test.left), ast.dump(test.comparators[0])}
    return sides == {ast.dump(ast.Name("__name__", ast.Load())), ast.dump(ast.Constant("__main__"))}


def _called_unguarded_from_main_script():
    """Whether this call comes from the top level of the main script outside an
    `if __name__ == "__main__":` block: the code a spawned worker process runs again."""
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    frame = sys._getframe(1)
    while frame is not None and not (frame.f_globals is vars(main) and frame.f_code.co_name == "<module>"):
        frame = frame.f_back
    if path is None or frame is None:
        return False
    try:
        with open(path, "rb") as source:
            tree = ast.parse(source.read())
    except (OSError, SyntaxError, ValueError):
        return False
    line = frame.f_lineno
    return not any(isinstance(node, ast.If) and _is_main_test(node.test) and node.lineno <= line <= node.end_lineno
                   for node in ast.walk(tree))


def _check_main_guard():
    """A worker process of a LocalCluster imports the main script again (as __mp_main__): a
    call at the script's top level would start a cluster of its own there, and so on for ever.
    Refused in the script's own process, before any worker starts, and in a worker as a stop."""
    import multiprocessing

    # multiprocessing's own sign of a process still importing its parent's main script.
    if getattr(multiprocessing.current_process(), "_inheriting", False) or _called_unguarded_from_main_script():
        raise RuntimeError(_GUARD_NEEDED)


def _refuse_outputs_over_inputs(planned):
    """Dask runs a task again when its worker is lost, and a task whose outputs replaced its
    inputs would then recolour them twice: an output over its own input is refused."""
    over = [result for result in planned if result.error is None
            and os.path.realpath(result.output) == os.path.realpath(result.input)]
    if over:
        others = f" (and {len(over) - 1} more)" if len(over) > 1 else ""
        raise ValueError(f"{over[0].output} would replace its own input{others}: a task that Dask runs again "
                         f"would recolour it twice; give an out_dir that is not the inputs' folder")


def _in_input_order(results, inputs):
    """`results` in the order of the inputs they came from (a folder's files where the folder
    is), the command's order within one input. An input given twice is the file of its first
    result; the later ones came from a folder."""
    unclaimed = {}
    for index, given in enumerate(inputs):
        unclaimed.setdefault(given, []).append(index)
    folders = [(given.rstrip("/") + "/", index) for index, given in enumerate(inputs) if os.path.isdir(given)]

    def source(result):
        if unclaimed.get(result.input):
            return unclaimed[result.input].pop(0)
        return next((index for prefix, index in folders if result.input.startswith(prefix)), len(inputs))

    sources = [source(result) for result in results]
    return [result for _, _, result in sorted(zip(sources, range(len(results)), results))]


def _recolour_group(group, format, trust_input):
    folder, inputs = group
    return recolour_group(inputs, folder, format, trust_input)


def recolour_files(paths_or_folder, out_dir, client=None, format=None, recursive=False, trust_input=False):
    """Recolours files (a path, a folder, or a list of both) into `out_dir` as
    `tarnvik IN... --out-dir OUT_DIR` does: the same output names and clash checks before any
    file is written, each output written to a temporary beside it and moved into place, a bad
    file failing alone with its reason. `format` is the command's --format (png, jpg[Q=90]).
    Runs on `client`'s cluster, or on a LocalCluster of one worker process per core started for
    the call. Returns a FileResult (input, output, error) per input, in the order of the inputs (a
    folder's files where the folder is); a task whose worker dies is run again by Dask, and
    writes the same files, so no output may replace its own input (ValueError).
    An input that is no longer a regular file when its task runs fails alone."""
    if isinstance(paths_or_folder, (str, bytes, os.PathLike)):
        paths_or_folder = [paths_or_folder]
    # Absolute, so that workers started in other folders find the same files.
    inputs = [os.path.abspath(os.fspath(path)) for path in paths_or_folder]
    out_dir = os.path.abspath(os.fspath(out_dir))
    planned = plan(inputs, out_dir, format, recursive, trust_input)
    _refuse_outputs_over_inputs(planned)
    refused = [result for result in planned if result.error is not None]
    planned = [result for result in planned if result.error is None]
    if not planned:
        return _in_input_order(refused, inputs)
    own = None
    if client is None:
        _check_main_guard()
        from distributed import Client, LocalCluster

        own = Client(LocalCluster(n_workers=os.cpu_count() or 1, threads_per_worker=1, processes=True,
                                  dashboard_address=None))
        client = own
    try:
        threads = sum(client.nthreads().values()) or 1
        groups = _groups(planned, threads)
        futures = client.map(_recolour_group, groups, format=format, trust_input=trust_input, pure=False)
        try:
            gathered = client.gather(futures)
        except CancelledError as cancelled:
            # Dask cancels every task of a scheduler it lost, and says only which task.
            if client.status == "running":
                raise
            raise ConnectionError(f"the Dask scheduler at {client.scheduler.address} went away before the batch "
                                  f"was done; each output is whole or not there, so running the batch again finishes it") from cancelled
        done = {result.input: result for results in gathered for result in results}
    finally:
        if own is not None:
            cluster = own.cluster
            own.close()
            cluster.close()
    return _in_input_order([done[result.input] for result in planned] + refused, inputs)
