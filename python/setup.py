"""pip install --no-build-isolation ./python: builds the filter module, the tarnvik command and
the extension with CMake from the source tree this folder is in, and puts all three in the
package, where the extension finds the module and tarnvik.dask the command."""

import atexit
import glob
import os
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# setuptools' build folder and egg-info go out of the source tree, into a folder of this run's own.
OUT_OF_TREE = tempfile.mkdtemp(prefix="tarnvik-pip-")
atexit.register(shutil.rmtree, OUT_OF_TREE, True)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # TARNVIK_BUILD_DIR: a CMake build folder of its own (the tests give one in their build tree).
        build = os.path.abspath(os.environ.get("TARNVIK_BUILD_DIR") or os.path.join(self.build_temp, "cmake"))
        subprocess.check_call(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DTARNVIK_PYTHON_ONLY=ON", f"-DPython_EXECUTABLE={sys.executable}"])
        subprocess.check_call(["cmake", "--build", build, "-j", os.environ.get("JOBS", str(os.cpu_count() or 1)),
                               "--target", "python_extension", "tarnvik_command"])
        target = self.get_ext_fullpath(ext.name)
        package = os.path.dirname(target)
        os.makedirs(package, exist_ok=True)
        built = os.path.join(build, "python", "tarnvik")
        shutil.copy2(glob.glob(os.path.join(built, "_tarnvik*.so"))[0], target)
        shutil.copy2(os.path.join(built, "Tarnvik.so"), package)
        shutil.copy2(os.path.join(built, "srgb.icc"), package)
        shutil.copy2(os.path.join(build, "tarnvik"), package)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as cmake:
        for line in cmake:
            if "project(Tarnvik VERSION" in line:
                return line.split("VERSION")[1].split()[0]
    return "0"


setup(
    name="tarnvik",
    version=version(),
    description="Recolours numpy arrays, Pillow images and image files to hue 210 degrees, on Dask too",
    packages=["tarnvik", "tarnvik.dask"],
    ext_modules=[Extension("tarnvik._tarnvik", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join(OUT_OF_TREE, "build")}, "egg_info": {"egg_base": OUT_OF_TREE}},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"image": ["Pillow"], "dask": ["distributed"]},
    zip_safe=False,
)
