"""Shared fixtures: the command-line program to compare with, the examples, small data."""

import json
import os
import pathlib
import re
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"

# Eight blocks of a two-alternative forced-choice experiment (x, correct, wrong).
TWO_AFC = np.array([[1.0, 20, 20], [1.6, 23, 17], [1.8, 35, 25], [2.5, 40, 20],
                    [3.0, 49, 11], [3.5, 52, 8], [4.0, 40, 0], [6.0, 40, 0]])


def engine_version():
    """The release, as engine/version.h sets it."""
    header = (ROOT / "engine" / "version.h").read_text()
    return re.search(r'^#define KELVORA_VERSION "([0-9.]+)"$', header, re.M).group(1)


def pytest_addoption(parser):
    parser.addoption("--kelvora-cli", default=os.environ.get("KELVORA_CLI"),
                     help="path of the command-line program build/kelvora")


@pytest.fixture(scope="session")
def cli(request):
    path = request.config.getoption("--kelvora-cli")
    if not path:
        path = str(ROOT / "build" / "kelvora")
    if not os.access(path, os.X_OK):
        pytest.fail(f"the command-line program {path} is missing (build it, or pass --kelvora-cli)")
    return os.path.abspath(path)  # tests run it from other directories too


def decode_json(value):
    """A result of the program's --json output as an array (NaN and infinities as strings)."""
    special = {"NaN": np.nan, "Inf": np.inf, "-Inf": -np.inf}
    rows = [[special.get(v, v) if isinstance(v, str) else v for v in row] for row in value]
    return np.array(rows, dtype=float).reshape(len(rows), -1) if rows else np.zeros((0, 0))


@pytest.fixture(scope="session")
def run_cli(cli):
    """Runs the program on a job file (with extra -e text); {name: array}."""
    def run(job, *extra):
        args = [cli, "--json"]
        for text in extra:
            args += ["-e", text]
        out = subprocess.run(args + [str(job)], capture_output=True, text=True, check=True)
        # parse_int=float keeps the sign of "-0".
        results = json.loads(out.stdout, parse_int=float)
        return {name: decode_json(v) for name, v in results.items()}
    return run


def read_job(path):
    """(options {key: value text}, data array or None) of a job file, its #data last."""
    options, rows, in_data = {}, [], False
    for line in pathlib.Path(path).read_text().splitlines():
        text = line.strip()
        if in_data:
            if text and not text.startswith("#"):
                rows.append([float(v) for v in text.split()])
        elif text.lower() == "#data":
            in_data = True
        elif text.startswith("#") and len(text) > 1 and not text[1].isspace():
            key, _, value = text[1:].partition(" ")
            options[key.lower()] = value.strip()
    return options, (np.array(rows) if rows else None)


def assert_same_bits(actual, expected, name=""):
    """Equal shapes and equal doubles bit for bit (NaN where NaN; signed zeros kept)."""
    actual = np.asarray(actual, dtype=float)
    expected = np.asarray(expected, dtype=float)
    if expected.size == 0:
        assert actual.size == 0, f"{name}: expected no values, got shape {actual.shape}"
        return
    assert actual.shape == expected.shape, f"{name}: shape {actual.shape} != {expected.shape}"
    a, e = np.ascontiguousarray(actual), np.ascontiguousarray(expected)
    nan = np.isnan(e)
    assert np.array_equal(np.isnan(a), nan), f"{name}: NaN in other places"
    same = a.view(np.uint64)[~nan] == e.view(np.uint64)[~nan]
    assert same.all(), f"{name}: {np.count_nonzero(~same)} values differ in their bits"
