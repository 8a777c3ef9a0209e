"""kelvora.study and Fit.to_frame: the study runner's tables, as the command-line program
writes them, and one fit's tables equal to its group's rows."""

import json
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import kelvora
from conftest import ROOT

TRIALS = ROOT / "tests" / "data" / "study_trials.csv"
BLOCKS = ROOT / "tests" / "data" / "study_blocks.csv"


def cli_study(cli, table, *args):
    out = subprocess.run([cli, "study", str(table), "--json", *args], capture_output=True,
                         text=True, check=True)
    return json.loads(out.stdout, parse_int=float)


def assert_frame_is(frame, rows, name):
    """The frame holds exactly these rows (a list of {column: value}), columns in order."""
    assert len(frame) == len(rows), name
    if not rows:
        return
    assert list(frame.columns) == list(rows[0]), name
    special = {"NaN": math.nan, "Inf": math.inf, "-Inf": -math.inf}
    for column in frame.columns:
        expected = [row[column] for row in rows]
        actual = frame[column].tolist()
        if frame[column].dtype.kind == "f":
            e = np.array([special.get(v, v) for v in expected], dtype=float)
            np.testing.assert_array_equal(np.asarray(actual), e, err_msg=f"{name}.{column}")
        else:
            assert actual == expected, f"{name}.{column}"


@pytest.fixture(scope="module")
def trials():
    return pd.read_csv(TRIALS)


def test_study_tables_are_the_programs(cli, trials):
    expected = cli_study(cli, TRIALS, "--x", "level", "--correct", "response",
                         "--by", "subject,condition", "-e", "#runs 29\n#random_seed 3\n#cuts 0.5")
    from_frame = kelvora.study(trials, x="level", correct="response", by=["subject", "condition"],
                               runs=29, seed=3, cuts=0.5)
    from_path = kelvora.study(str(TRIALS), x="level", correct="response",
                              by=("subject", "condition"), prefs="#runs 29\n#random_seed 3",
                              cuts=[0.5], jobs=2)
    for study in (from_frame, from_path):
        for name in ("params", "thresholds", "slopes", "fits", "blocks", "comparisons"):
            assert_frame_is(getattr(study, name), expected[name], name)
    assert from_frame.seed == 3 and from_frame.seed_given and not from_frame.failed


def test_block_counts_without_simulations(cli):
    expected = cli_study(cli, BLOCKS, "--x", "contrast", "--correct", "n_correct", "--trials",
                         "n_trials", "--by", "task", "-e", "#runs 0\n#random_seed 1")
    study = kelvora.study(BLOCKS, x="contrast", correct="n_correct", trials="n_trials",
                          by="task", runs=0, seed=1)
    assert study.comparisons is None
    for name in ("params", "fits", "blocks"):
        assert_frame_is(getattr(study, name), expected[name], name)


def test_to_frame_of_one_fit_is_its_groups_rows(trials):
    study = kelvora.study(trials, x="level", correct="response", by="subject", runs=49, seed=8)
    key = study.groups[1]["key"]
    blocks = study.blocks[study.blocks.subject == key[0]]
    seed = int(study.fits[study.fits.subject == key[0]].seed.iloc[0])
    fit = kelvora.fit(blocks, x="x", correct="correct", trials="trials", runs=49, seed=seed)
    tables = fit.to_frame()
    for name in ("params", "thresholds", "slopes"):
        rows = getattr(study, name)
        rows = rows[rows.subject == key[0]].drop(columns="subject").reset_index(drop=True)
        pd.testing.assert_frame_equal(tables[name], rows, check_exact=True, obj=name)


@pytest.mark.parametrize("keywords, error, words", [
    (dict(x="level", correct="nope"), kelvora.KelvoraError, 'no column "nope"'),
    (dict(x="level", correct="response", write_pa="p"), kelvora.KelvoraError, "WRITE_PA"),
    (dict(x="level", correct="response", lapse=0.1), TypeError, "unknown option 'lapse'"),
    (dict(x="level", correct="response", by=[1]), TypeError, "by must be a column name"),
    (dict(x="level", correct="response", jobs=0), ValueError, "jobs must be"),
    (dict(x="level", correct="response", trials="level", wrong="level"), TypeError, "not both"),
])
def test_bad_study_input_raises(trials, keywords, error, words):
    with pytest.raises(error, match=None) as raised:
        kelvora.study(trials, **keywords)
    assert words in str(raised.value)


def test_a_failing_group_is_a_warning_and_a_status(trials):
    bad = trials.copy()
    bad.loc[bad.subject == "s2", "response"] = 1  # every answer right: the fit fails or warns
    bad.loc[bad.subject == "s2", "level"] = 1.0  # one level only: nothing to fit a slope to
    with pytest.warns(kelvora.KelvoraWarning, match="^subject=s2: "):
        study = kelvora.study(bad, x="level", correct="response", by="subject", runs=0, seed=2)
    assert [g["key"] for g in study.failed] == [("s2",)]
    assert (study.fits.status != "ok").sum() == 1


def test_engine_warnings_of_each_group_are_python_warnings(trials):
    with pytest.warns(kelvora.KelvoraWarning) as caught:
        study = kelvora.study(trials, x="level", correct="response", by="subject", runs=0,
                              seed=3, lambda_prior="none 0 1")
    message = "ignoring redundant numeric arguments to LAMBDA_PRIOR -none"
    expected = [f"subject={s}: {message}" for s in ("s1", "s2", "s3")]
    assert [str(w.message) for w in caught] == expected
    assert study.fits.warnings.tolist() == [message] * 3


def test_each_group_is_one_info_record_on_the_kelvora_logger(caplog):
    trials = pd.read_csv(TRIALS)
    # s3 in condition B answers at one level only: that group cannot be fitted.
    trials = trials[(trials.subject != "s3") | (trials.condition != "B") | (trials.level == 2.0)]
    with caplog.at_level("INFO", logger="kelvora"), pytest.warns(kelvora.KelvoraWarning):
        study = kelvora.study(trials, x="level", correct="response", by=("subject", "condition"),
                              runs=0, seed=4)
    records = [r for r in caplog.records if r.name == "kelvora"]
    assert [r.levelname for r in records] == ["INFO"] * len(study.groups)
    for record, group, (_, row) in zip(records, study.groups, study.fits.iterrows()):
        key = f"subject={row.subject}, condition={row.condition}"
        outcome = "fitted" if group["ok"] else "not fitted"
        assert record.getMessage() == (f"{key}: {int(row.blocks)} blocks, {int(row.trials)} "
                                       f"trials, seed {int(row.seed)}: {outcome}")
    assert [g["ok"] for g in study.groups].count(False) == 1
