"""`pip install .` into a fresh virtual environment builds the package; it imports from
outside the source tree and gives the command-line program's bits (its own build)."""

import os
import pathlib
import subprocess
import sys
import venv

import pytest

from conftest import EXAMPLES, ROOT

pytestmark = pytest.mark.skipif(os.environ.get("KELVORA_SKIP_INSTALL_TEST") == "1",
                                reason="KELVORA_SKIP_INSTALL_TEST=1")

CHECK = """
import json, pathlib, subprocess, sys
import numpy as np
import kelvora
root, cli, job = map(pathlib.Path, sys.argv[1:4])
assert root not in pathlib.Path(kelvora.__file__).resolve().parents, kelvora.__file__
assert kelvora.selftest()
fit = kelvora.fit(prefs=kelvora.load_job(job))
out = subprocess.run([str(cli), "--json", str(job)], capture_output=True, text=True, check=True)
expected = np.array(json.loads(out.stdout, parse_int=float)["est"], dtype=float)
assert (fit.est.view(np.uint64) == expected.view(np.uint64)).all(), (fit.est, expected)
print("installed", kelvora.__file__)
"""


def test_pip_install_into_a_fresh_venv(tmp_path, cli):
    env_dir = tmp_path / "venv"
    venv.create(env_dir, with_pip=True)
    python = env_dir / "bin" / "python"
    environment = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    # As many compilers at once as the test command was given (scripts/test-all sets it).
    environment["CMAKE_BUILD_PARALLEL_LEVEL"] = os.environ.get(
        "KELVORA_JOBS", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2"))
    install = subprocess.run([str(python), "-m", "pip", "install", "-q", str(ROOT)],
                             capture_output=True, text=True, env=environment, cwd=tmp_path)
    assert install.returncode == 0, install.stdout + install.stderr
    check = subprocess.run([str(python), "-c", CHECK, str(ROOT), cli,
                            str(EXAMPLES / "2afc_bootstrap.job")],
                           capture_output=True, text=True, env=environment, cwd=tmp_path)
    assert check.returncode == 0, check.stdout + check.stderr
    assert "installed " + str(env_dir) in check.stdout
