"""The package as a user installs it: pip into a fresh virtual environment,
imported from there (no PYTHONPATH), its stubs found by mypy, its errors
caught by their classes."""
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("MOTAVIK_SOURCE_DIR")
BUILD = os.environ.get("MOTAVIK_BUILD_DIR")

pytestmark = pytest.mark.skipif(not (SOURCE and BUILD), reason="MOTAVIK_SOURCE_DIR and MOTAVIK_BUILD_DIR name no tree")


def clean_env():
    """The environment without this run's PYTHONPATH: the venv finds only what it installed."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "Q7215_PORT")}
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = env.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    return env


def run(args, timeout=240, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, env=kwargs.pop("env", clean_env()),
                          **kwargs)


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    """A virtual environment (with the system's packages: pytest, mypy,
    pandas) with q7215 installed by pip from the source tree, its extension
    built in the project's build tree."""
    root = tmp_path_factory.mktemp("venv")
    made = run([sys.executable, "-m", "venv", "--system-site-packages", str(root)])
    assert made.returncode == 0, made.stderr
    python = str(root / "bin" / "python")
    env = clean_env()
    env["MOTAVIK_BUILD_DIR"] = BUILD
    installed = run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
                     "--disable-pip-version-check", "--quiet", SOURCE], env=env, timeout=600)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    return python


def in_venv(python, code):
    done = run([python, "-c", textwrap.dedent(code)], cwd="/")
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_the_package_imports_from_the_venv_with_the_programs_version(venv):
    out = in_venv(venv, """
        import os, sys, q7215
        print(os.path.dirname(q7215.__file__))
        print(sys.prefix)
        print(q7215.__version__)
        print(sorted(os.listdir(os.path.dirname(q7215.__file__))))
    """).splitlines()
    package, prefix, version, files = out
    assert package.startswith(prefix + os.sep), (package, prefix)
    for name in ("__init__.py", "__init__.pyi", "py.typed", "_types.py", "_version.py"):
        assert f"'{name}'" in files
    assert "'_core." in files
    ctl = os.environ.get("Q7215CTL")
    if ctl:
        assert run([ctl, "--version"]).stdout.split()[-1] == version


def test_mypy_takes_the_installed_stubs(venv):
    good = run([venv, "-m", "mypy", "--strict", "--no-incremental", os.path.join(HERE, "typed", "board_script.py")],
               cwd="/")
    assert good.returncode == 0, good.stdout + good.stderr
    wrong = run([venv, "-m", "mypy", "--no-incremental", os.path.join(HERE, "typed", "wrong_script.py")], cwd="/")
    assert wrong.returncode == 1
    assert 'Argument 1 to "get" of "Board" has incompatible type "int"' in wrong.stdout, wrong.stdout


def test_the_installed_package_raises_what_a_script_catches(venv, tmp_path):
    out = in_venv(venv, f"""
        import os, q7215
        caught = []
        try:
            q7215.Config.load({str(tmp_path / "nothere.rst")!r})
        except OSError as e:
            caught.append(("load", isinstance(e, q7215.Error), e.filename))
        os.environ["Q7215_PORT"] = ""
        try:
            q7215.open()
        except q7215.BadValueError as e:
            caught.append(("empty Q7215_PORT", "Q7215_PORT is empty" in str(e), None))
        del os.environ["Q7215_PORT"]
        sim = q7215.Simulator(noise=False)
        board = q7215.open(sim.port)
        try:
            q7215.open(sim.port)
        except q7215.BoardBusyError as e:
            caught.append(("second open", "already open in this process" in str(e), None))
        sim.close()
        try:
            board.get("SG")
        except q7215.DisconnectedError as e:
            caught.append(("disconnected", isinstance(e, q7215.LinkError), e.sequence))
        for c in caught:
            print(c)
    """).splitlines()
    assert out == [
        f"('load', True, {str(tmp_path / 'nothere.rst')!r})",
        "('empty Q7215_PORT', True, None)",
        "('second open', True, None)",
        "('disconnected', True, \"the read of the fields' registers\")",
    ]
