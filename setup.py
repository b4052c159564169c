"""Builds and installs the Python module quelbrook (python/) with CMake.

    python3 -m pip install --no-build-isolation .

configures this checkout with CMake (a Release build without the tests, for
the Python that runs pip), builds the module's target and puts the package
quelbrook with its native part where pip installs. It needs CMake 3.25, a C++20
compiler, the Python headers and pybind11's CMake package (Debian:
cmake g++ python3-dev pybind11-dev python3-setuptools python3-wheel).
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).parent.resolve()


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(quelbrook VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    """The native part, built by CMake rather than by setuptools."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), *generator,
            "-DCMAKE_BUILD_TYPE=Release", "-DQB_BUILD_TESTS=OFF", "-DQB_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(8, os.cpu_count() or 1))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_quelbrook",
                               "-j", jobs])
        built = build / "python" / "quelbrook" / target.name
        if not built.exists():
            raise RuntimeError(f"CMake did not build {built.name}: its configure step above "
                               "says what is missing")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="quelbrook",
    version=project_version(),
    description="Annual water accounting from groundwater-model hydrograph files",
    packages=["quelbrook"],
    package_dir={"": "python"},
    ext_modules=[CMakeExtension("quelbrook._quelbrook")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.8",
    install_requires=["numpy"],
    extras_require={"frames": ["pandas"]},
    zip_safe=False,
)
