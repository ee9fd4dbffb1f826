"""Builds the Python module with the project's CMake build (python/CMakeLists.txt)
for the interpreter that runs this script, offline."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent
(SOURCE / "build-python").mkdir(exist_ok=True)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        # Only the libraries and the module: no tests, benchmarks or window.
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DMORVANE_TESTS=OFF", "-DMORVANE_BENCH=OFF",
                        "-DMORVANE_WINDOW=OFF", f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("MORVANE_BUILD_JOBS", "6")
        subprocess.run(["cmake", "--build", str(build), "--target", "morvane_python", "-j", jobs], check=True)
        built = next((build / "python").glob("morvane*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# build-python/ keeps setuptools' folders apart from a CMake build in build/.
setup(ext_modules=[Extension("morvane", sources=[])], cmdclass={"build_ext": CMakeBuild}, packages=[],
      options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}})

