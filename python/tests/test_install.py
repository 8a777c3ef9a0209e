"""The package as pip builds it: the source distribution holds what builds the package and
nothing else; installed from it into a fresh virtual environment, the package imports from
outside the source tree, carries its metadata, type stub and marker, and gives the
command-line program's bits (its own build). The wheel's build configures the extension and
the libraries it links, nothing else."""

import os
import subprocess
import sys
import tarfile
import venv

import pytest

from conftest import EXAMPLES, ROOT, engine_version

pytestmark = pytest.mark.skipif(os.environ.get("KELVORA_SKIP_INSTALL_TEST") == "1",
                                reason="KELVORA_SKIP_INSTALL_TEST=1")

CHECK = """
import json, pathlib, subprocess, sys
from importlib import metadata
import numpy as np
import kelvora
root, cli, job, version = sys.argv[1:5]
root, cli, job = map(pathlib.Path, (root, cli, job))
package = pathlib.Path(kelvora.__file__).resolve().parent
assert root not in package.parents, kelvora.__file__
assert (package / "py.typed").is_file() and (package / "_core.pyi").is_file()
info = metadata.metadata("kelvora")
assert info["Version"] == kelvora.__version__ == version, (info["Version"], kelvora.__version__)
assert info["License-Expression"] == "BSD-3-Clause", info["License-Expression"]
assert kelvora.selftest()
fit = kelvora.fit(prefs=kelvora.load_job(job))
out = subprocess.run([str(cli), "--json", str(job)], capture_output=True, text=True, check=True)
expected = np.array(json.loads(out.stdout, parse_int=float)["est"], dtype=float)
assert (fit.est.view(np.uint64) == expected.view(np.uint64)).all(), (fit.est, expected)
print("installed", kelvora.__file__)
"""

# What a source distribution may hold beside PKG-INFO: the top of the build, the folders of
# the libraries the extension links, and python/ without its tests.
SDIST_FILES = {"pyproject.toml", "CMakeLists.txt", "COPYING", "docs/python.md",
               "python/CMakeLists.txt"}
SDIST_FOLDERS = ("host", "runtime", "bridge", "matrix", "model", "records", "fit", "prefs",
                 "stats", "engine", "jobs", "study", "coverage", "python/src", "python/kelvora")


def build_jobs():
    """As many compilers at once as the test command was given (scripts/test-all sets
    KELVORA_JOBS), not one per core of a machine that others share."""
    return os.environ.get("KELVORA_JOBS", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2"))


def test_sdist_installs_into_a_fresh_venv(tmp_path, cli):
    version = engine_version()
    make = subprocess.run(
        [sys.executable, "-c", "import sys; from scikit_build_core.build import build_sdist; "
                               "print(build_sdist(sys.argv[1]))", str(tmp_path / "dist")],
        capture_output=True, text=True, cwd=ROOT)
    assert make.returncode == 0, make.stdout + make.stderr
    sdist = tmp_path / "dist" / f"kelvora-{version}.tar.gz"
    with tarfile.open(sdist) as archive:
        members = [m.name.split("/", 1)[1] for m in archive.getmembers() if m.isfile()]
    stray = [m for m in members if m != "PKG-INFO" and m not in SDIST_FILES and
             not any(m.startswith(folder + "/") for folder in SDIST_FOLDERS)]
    assert stray == []
    assert "python/kelvora/py.typed" in members and "engine/version.h" in members

    env_dir = tmp_path / "venv"
    venv.create(env_dir, with_pip=True)
    python = env_dir / "bin" / "python"
    environment = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    environment["CMAKE_BUILD_PARALLEL_LEVEL"] = build_jobs()
    install = subprocess.run([str(python), "-m", "pip", "install", "-q", str(sdist)],
                             capture_output=True, text=True, env=environment, cwd=tmp_path)
    assert install.returncode == 0, install.stdout + install.stderr
    check = subprocess.run([str(python), "-c", CHECK, str(ROOT), cli,
                            str(EXAMPLES / "2afc_bootstrap.job"), version],
                           capture_output=True, text=True, env=environment, cwd=tmp_path)
    assert check.returncode == 0, check.stdout + check.stderr
    assert "installed " + str(env_dir) in check.stdout


def test_the_wheel_build_configures_only_the_extension(tmp_path):
    """CMake with the definitions of pyproject.toml, on the whole tree: the extension and
    the libraries below it are its only targets of the project's own."""
    tomllib = pytest.importorskip("tomllib")
    settings = tomllib.loads((ROOT / "pyproject.toml").read_text())["tool"]["scikit-build"]
    defines = [f"-D{k}={v}" for k, v in settings["cmake"]["define"].items()]
    configure = subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(tmp_path), f"-DPython_EXECUTABLE={sys.executable}",
         *defines], capture_output=True, text=True)
    assert configure.returncode == 0, configure.stdout + configure.stderr
    listing = subprocess.run(["cmake", "--build", str(tmp_path), "--target", "help"],
                             capture_output=True, text=True, check=True).stdout
    targets = {line[4:].split(" ")[0] for line in listing.splitlines() if line.startswith("... ")}
    ours = {t for t in targets if t.startswith(("kelvora", "_core", "test_", "bench", "octave"))}
    libraries = {"kelvora_" + name for name in (
        "embedded_host", "runtime", "bridge", "matrix", "model", "records", "fit", "prefs",
        "stats", "engine", "jobs", "study", "coverage")}
    assert ours == libraries | {"_core", "kelvora_python"}
    assert "package" not in targets  # no Debian packages either
