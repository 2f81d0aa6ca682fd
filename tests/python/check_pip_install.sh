#!/usr/bin/env bash
# pip install --no-build-isolation ./python into a venv of Debian's Python, offline, and the
# package used from there as a user would: the module and the command inside it, an array and
# a file recoloured. Usage: check_pip_install.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
fail() { echo "check_pip_install: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
# The build happens out of the source tree: python/ holds the same entries afterwards
# (no build/ or tarnvik.egg-info/ left in it).
source_entries() { (cd "$source_dir/python" && find . -mindepth 1 -maxdepth 1 -not -name __pycache__ | sort); }
before=$(source_entries)
# CMake builds in a folder of its own here; --no-index: there is no package index to reach.
TARNVIK_BUILD_DIR="$work/cmake" JOBS=6 "$work/venv/bin/pip" install --no-build-isolation --no-index \
  "$source_dir/python" >"$work/pip.log" 2>&1 || { tail -30 "$work/pip.log" >&2; fail "pip install failed"; }
left=$(comm -13 <(echo "$before") <(source_entries))
[ -z "$left" ] || fail "pip install left in the source tree: $(echo $left)"

cd "$work"
env -u TARNVIK_MODULE -u TARNVIK_COMMAND -u PYTHONPATH "$work/venv/bin/python" - "$source_dir" <<'PYTHON' || fail "the installed package did not work"
import os, subprocess, sys
import numpy as np
import tarnvik, tarnvik.dask.command as command

package = os.path.dirname(tarnvik.__file__)
assert package.startswith(sys.prefix), package
assert tarnvik.module_info()["path"] == os.path.join(package, "Tarnvik.so"), tarnvik.module_info()
assert command.find_command() == os.path.join(package, "tarnvik"), command.find_command()
assert tarnvik.recolour(np.array([[[255, 0, 0]]], np.uint8)).tolist() == [[[0, 127, 255]]]
fixture = os.path.join(sys.argv[1], "tests", "fixtures", "odd-width-alpha.png")
subprocess.run([command.find_command(), fixture, "out.png"], check=True)
assert os.path.getsize("out.png") > 0
PYTHON
echo "check_pip_install: all checks passed"
