"""kelvora.coverage: the command-line program's check, table for table and bit for bit."""

import json
import subprocess

import numpy as np
import pytest

import kelvora
from conftest import EXAMPLES

JOB = EXAMPLES / "coverage" / "2afc_lambda_free.job"
COLUMNS = ["quantity", "cut", "kind", "lower_level", "upper_level", "experiments", "coverage",
           "below", "above", "nan", "coverage_se"]


def number(v):
    return np.nan if v is None or v == "NaN" else float(v)


def test_same_tables_as_the_program_for_every_thread_count(cli):
    out = subprocess.run([cli, "coverage", str(JOB), "--experiments", "12", "-j", "3",
                          "-e", "#runs 29", "-e", "#calibrate 4", "--json"],
                         capture_output=True, text=True, check=True)
    expected = json.loads(out.stdout)
    for threads in (1, 4):
        c = kelvora.coverage(str(JOB), experiments=12, threads=threads, runs=29, calibrate=4)
        assert (c.experiments, c.failed, c.seed) == (12, expected["failed"], expected["seed"])
        assert list(c.coverage.columns) == COLUMNS
        assert len(c.coverage) == len(expected["coverage"])
        assert set(c.coverage["kind"]) == {"percentile", "bca", "calibrated"}
        for i, row in enumerate(expected["coverage"]):
            assert c.coverage["quantity"][i] == row["quantity"]
            for name in ("cut", "coverage", "below", "above", "nan"):
                assert np.array_equal(c.coverage[name][i], number(row[name]), equal_nan=True)
        for i, row in enumerate(expected["estimates"]):
            for name in ("truth", "mean", "bias", "rmse"):
                assert np.array_equal(c.estimates[name][i], number(row[name]), equal_nan=True)


def test_errors_are_the_engines():
    with pytest.raises(kelvora.KelvoraError, match="needs a job with simulations"):
        kelvora.coverage(str(JOB), experiments=2, runs=0)
    with pytest.raises(ValueError, match="experiments"):
        kelvora.coverage(str(JOB), experiments=0)
