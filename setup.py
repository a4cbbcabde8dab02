"""The build of the Python package for `pip install`: the extension dbsf._dbsf by CMake, the
package's Python files, and the shipped data inside the package (dbsf/share/dbsf).

The metadata are in pyproject.toml; the version is the one CMakeLists.txt gives the programs.
Environment:
  DBSF_CMAKE_BUILD_DIR  an already configured CMake build folder of this source tree whose
                        extension is built (and reused) instead of a fresh one
  DBSF_BUILD_BASE       the folder for setuptools' own build files (default build-python)
  CMAKE_BUILD_PARALLEL_LEVEL  the compile jobs of a fresh build (default: up to 4)
"""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD_BASE = os.environ.get("DBSF_BUILD_BASE") or os.path.join(ROOT, "build-python")


def project_version():
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    match = re.search(r"project\(dbsf\s+VERSION\s+([0-9][0-9.]*)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt names no version in project(dbsf VERSION ...)")
    return match.group(1)


VERSION = project_version()
# The shipped data files with their provenance, as the programs read them.
DATA_FILES = ["dBSF-SkinDose-SoftPhantom.dat", "Att_coeff2020.dat", "MuEn-Air.dat", "dBSF-SkinDose-PointSource.dat",
              "README.md", "VALIDATION.md"]


class CMakeBuild(build_ext):
    """Builds the extension with the project's CMake build and copies it where setuptools wants it."""

    def build_extension(self, ext):
        build_dir = os.environ.get("DBSF_CMAKE_BUILD_DIR") or os.path.join(os.path.abspath(self.build_temp), "cmake")
        if not os.path.isfile(os.path.join(build_dir, "CMakeCache.txt")):
            subprocess.check_call(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DDBSF_BUILD_GUI=OFF", "-DDBSF_BUILD_TESTS=OFF", "-DDBSF_BUILD_TOOLS=OFF",
                                   "-DDBSF_BUILD_PYTHON=ON", "-DPython3_EXECUTABLE=" + sys.executable])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 4))
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "dbsf_python", "-j", jobs])
        built = glob.glob(os.path.join(build_dir, "python", "dbsf", "_dbsf*.so"))
        if len(built) != 1:
            raise RuntimeError("the CMake build made no single extension in %s (found %s)" % (build_dir, built))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


class BuildPackage(build_py):
    """The package's Python files, its _layout.py and the shipped data."""

    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "dbsf")
        with open(os.path.join(package, "_layout.py"), "w", encoding="utf-8") as layout:
            # The data search looks in ../share/dbsf beside the program; with pip no program is
            # installed, and this names the place where one would stand, so that the search finds
            # the data inside the package after the current folder.
            layout.write("# Written by setup.py: where the program would stand relative to this folder, and the version.\n"
                         "PROGRAM = \"bin/dbsf-cli\"\n"
                         "VERSION = \"%s\"\n" % VERSION)
        data = os.path.join(package, "share", "dbsf")
        os.makedirs(data, exist_ok=True)
        for name in DATA_FILES:
            shutil.copyfile(os.path.join(ROOT, "share", name), os.path.join(data, name))
        shutil.copyfile(os.path.join(ROOT, "LICENSE"), os.path.join(package, "LICENSE"))


setup(
    version=VERSION,
    ext_modules=[Extension("dbsf._dbsf", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "build_py": BuildPackage},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
