"""python3 -m tarnvik.dask [--scheduler tcp://HOST:8786] IN... --out-dir DIR: tarnvik's batch
on a Dask cluster (a LocalCluster without --scheduler). Exit status 1 when a file failed."""

import argparse
import sys

from . import recolour_files


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m tarnvik.dask",
                                     description="Recolours image files on a Dask cluster, as tarnvik --out-dir does.")
    parser.add_argument("inputs", nargs="+", metavar="IN", help="image files or folders")
    parser.add_argument("--out-dir", required=True, help="the folder the results go into")
    parser.add_argument("--scheduler", help="the Dask scheduler's address (default: a LocalCluster)")
    parser.add_argument("--format", help="write this format instead of the input's (png, jpg[Q=90])")
    parser.add_argument("--recursive", action="store_true", help="walk folder inputs' subfolders too, mirrored")
    parser.add_argument("--trust-input", action="store_true", help="as tarnvik --trust-input")
    options = parser.parse_args(argv)
    client = None
    if options.scheduler:
        from distributed import Client

        client = Client(options.scheduler)
    try:
        results = recolour_files(options.inputs, options.out_dir, client=client, format=options.format,
                                 recursive=options.recursive, trust_input=options.trust_input)
    except (ValueError, OSError) as failure:
        print(f"tarnvik.dask: {failure}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    failed = [result for result in results if not result.ok]
    for result in failed:
        print(f"tarnvik.dask: {result.input}: {result.error}", file=sys.stderr)
    if failed:
        print(f"tarnvik.dask: {len(failed)} of {len(results)} files failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
