"""The q7215 package's build: its Python files from python/q7215, and its
extension q7215._core and version file built by the project's CMake (the
same target and files `cmake --install` puts in place). The version is the
one `project()` in CMakeLists.txt gives."""
import glob
import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The version of `project(... VERSION x.y.z ...)` in CMakeLists.txt."""
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(\s*\w+\s+VERSION\s+([0-9][0-9.]*)", f.read(), re.MULTILINE)
    if not found:
        raise RuntimeError("CMakeLists.txt gives no project version")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds the extension's CMake target and takes what it assembled."""

    def build_extension(self, ext):
        tree = os.path.abspath(os.environ.get("MOTAVIK_BUILD_DIR") or os.path.join(HERE, "build", "python-package"))
        if not os.path.exists(os.path.join(tree, "CMakeCache.txt")):
            subprocess.check_call(["cmake", "-S", HERE, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DMOTAVIK_BUILD_GUI=OFF", "-DMOTAVIK_BUILD_TESTS=OFF",
                                   "-DMOTAVIK_BUILD_BENCH=OFF", "-DPython3_EXECUTABLE=" + sys.executable])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 4))
        subprocess.check_call(["cmake", "--build", tree, "--target", "q7215", "--parallel", jobs])
        built = os.path.join(tree, "python", "q7215")
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        core = os.path.join(built, "_core" + suffix)
        if not os.path.exists(core):
            found = ", ".join(os.path.basename(p) for p in glob.glob(os.path.join(built, "_core*"))) or "none"
            raise RuntimeError(f"{tree} built no _core{suffix} for this Python (it has: {found}); "
                               "configure it for this interpreter or leave MOTAVIK_BUILD_DIR unset")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(core, target)
        shutil.copyfile(os.path.join(built, "_version.py"), os.path.join(os.path.dirname(target), "_version.py"))


# setuptools' own folders, beside (not in) the CMake trees under build/.
SETUPTOOLS_DIR = os.path.join("build", "setuptools")
os.makedirs(SETUPTOOLS_DIR, exist_ok=True)

setup(
    version=project_version(),
    ext_modules=[Extension("q7215._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": SETUPTOOLS_DIR}, "egg_info": {"egg_base": SETUPTOOLS_DIR}},
)
