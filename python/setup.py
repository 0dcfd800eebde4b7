"""Builds voxclean's extension from VoxClean's own sources, the tree around this folder.

Two steps, each where it is surest:

1. CMake builds the effect's static libraries (dsp, engine, controls, binding) from the tree's own
   CMakeLists (native/CMakeLists.txt embeds the tree with add_subdirectory). Every source is then
   compiled with the flags the other builds use, which the outputs' bit-identity depends on: no
   fused multiply-adds, the AVX2 kernels alone with -mavx2, SSE2 arithmetic on 32-bit; and a
   source another change adds to a layer is built without a change here. CMake looks for no
   Python.
2. setuptools compiles the pybind11 module for the interpreter that runs this build (its headers,
   its extension suffix, from sysconfig) and links the libraries in. No other Python on the
   machine can be picked up.

Offline, on Debian 12: cmake, g++, python3-dev, python3-pybind11, python3-setuptools, and
`pip install --no-build-isolation`. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs;
VOXCLEAN_WERROR=1 makes the extension's warnings errors (the test command sets it).
"""

import os
import shutil
import struct
import subprocess
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
TREE = HERE.parent


def _check_tree():
    for layer in ("dsp", "engine", "controls", "binding"):
        if not (TREE / layer / "CMakeLists.txt").is_file():
            raise SystemExit(
                f"voxclean is built from VoxClean's source tree: {TREE / layer} is missing "
                "(install from a checkout of the repository: pip install ./python)"
            )


class BuildWithEffectLibraries(build_ext):
    """build_ext that first builds the effect's libraries with CMake and links them in."""

    def run(self):
        _check_tree()
        cmake = shutil.which("cmake")
        if cmake is None:
            raise SystemExit("building voxclean needs CMake 3.25 or later (Debian: apt-get install cmake)")
        build_dir = Path(self.build_temp).resolve() / "effect-libraries"
        configure = [cmake, "-S", str(HERE / "native"), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release"]
        if not (build_dir / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        if struct.calcsize("P") == 4:
            configure += ["-DCMAKE_CXX_FLAGS=-m32"]
        subprocess.run(configure, check=True)
        build = [cmake, "--build", str(build_dir), "--target", "python_libraries"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL")
        build += ["--parallel", jobs] if jobs else ["--parallel"]
        subprocess.run(build, check=True)
        libraries = (build_dir / "libraries.txt").read_text().split()
        for extension in self.extensions:
            extension.extra_objects = libraries + list(extension.extra_objects or [])
            extension.depends = list(extension.depends or []) + libraries
        super().run()


def _compile_args():
    # The same arithmetic as the effect's own builds (the module converts samples; nothing else
    # of it computes, but it instantiates the buffering's templates).
    args = ["-ffp-contract=off", "-Wall", "-Wextra"]
    if struct.calcsize("P") == 4:
        args += ["-m32", "-msse2", "-mfpmath=sse"]
    if os.environ.get("VOXCLEAN_WERROR") == "1":
        args.append("-Werror")
    return args


extension = Pybind11Extension(
    "voxclean._voxclean",
    sources=["native/module.cpp", "native/array_effect.cpp"],
    include_dirs=[str(TREE)],
    depends=["native/array_effect.h"],
    extra_compile_args=_compile_args(),
    cxx_std=17,
)

setup(ext_modules=[extension], cmdclass={"build_ext": BuildWithEffectLibraries})
