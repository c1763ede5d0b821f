"""Builds stemkit._core with CMake: the library and its modules, linked into one extension.

In a source distribution (make python-sdist) the C++ sources are in cpp/ and the version in
VERSION, both next to this file; in the repository they are the tree around this folder, and
the version is the one its CMakeLists.txt declares."""

import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
IN_SDIST = (HERE / "cpp" / "CMakeLists.txt").exists()


def project_version():
    if (HERE / "VERSION").exists():
        return (HERE / "VERSION").read_text(encoding="utf-8").strip()
    if IN_SDIST:
        sys.exit("stemkit setup.py: a source distribution without its VERSION file")
    tree = HERE.parent / "CMakeLists.txt"
    found = re.search(r"project\(stemkit\s+VERSION\s+([0-9][0-9.]*)", tree.read_text(encoding="utf-8"))
    if not found:
        sys.exit(f"stemkit setup.py: no project(stemkit VERSION ...) in {tree}")
    return found.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(HERE), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=" + os.environ.get("STEMKIT_BUILD_TYPE", "Release"),
            "-DPython_EXECUTABLE=" + sys.executable,
            "-DCMAKE_LIBRARY_OUTPUT_DIRECTORY=" + str(target.parent),
        ]
        try:
            import pybind11

            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # CMake looks for pybind11Config.cmake itself (Debian: pybind11-dev)
        subprocess.run(configure, check=True)
        build_command = ["cmake", "--build", str(build), "--target", "_core"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build_command += ["-j", str(min(os.cpu_count() or 1, 8))]
        subprocess.run(build_command, check=True)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("stemkit._core")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
