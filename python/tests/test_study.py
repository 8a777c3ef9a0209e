"""kelvora.study and Fit.to_frame: the study runner's tables, as the command-line program
writes them, and one fit's tables equal to its group's rows."""

import datetime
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
                         "--by", "subject,condition", "-e",
                         "#runs 29\n#random_seed 3\n#cuts 0.5\n#do_bootstrap_t true")
    from_frame = kelvora.study(trials, x="level", correct="response", by=["subject", "condition"],
                               runs=29, seed=3, cuts=0.5, do_bootstrap_t=True)
    from_path = kelvora.study(str(TRIALS), x="level", correct="response",
                              by=("subject", "condition"),
                              prefs="#runs 29\n#random_seed 3\n#do_bootstrap_t true",
                              cuts=[0.5], jobs=2)
    for study in (from_frame, from_path):
        for name in ("params", "thresholds", "slopes", "fits", "blocks", "comparisons"):
            assert_frame_is(getattr(study, name), expected[name], name)
    assert from_frame.seed == 3 and from_frame.seed_given and not from_frame.failed
    assert "tlims_0.159" in from_frame.thresholds.columns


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
    assert list(study.fits.status[study.fits.status != "ok"]) == [
        "1 stimulus level (x = 1); a fit needs at least 2"]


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


def test_summary_and_print_show_the_command_line_programs_summary(cli):
    trials = pd.read_csv(TRIALS)
    study = kelvora.study(trials, x="level", correct="response", by=("subject", "condition"),
                          runs=20, seed=2)
    out = subprocess.run([cli, "study", str(TRIALS), "--x", "level", "--correct", "response",
                          "--by", "subject,condition", "-e", "#runs 20", "-e", "#random_seed 2",
                          "--summary"], capture_output=True, text=True, check=True)
    assert study.summary() == out.stdout
    assert str(study) == out.stdout
    assert out.stdout.startswith("kelvora study: 6 groups by subject, condition, 6 fitted; "
                                 "study seed 2\n\nGroups\n")
    assert repr(study).startswith("<kelvora.Study 6 groups")


def test_tables_the_program_refuses_are_refused_alike_before_any_work(cli, trials, tmp_path):
    latin = tmp_path / "latin.csv"
    latin.write_bytes(b"subject,level,response\nJos\xe9,1,1\nJos\xe9,2,0\nAnn,1,1\n")
    cli_error = subprocess.run([cli, "study", str(latin), "--x", "level", "--correct",
                                "response", "--by", "subject", "--json"],
                               capture_output=True, text=True)
    assert cli_error.returncode == 1
    cases = [
        (str(latin), "subject", cli_error.stderr.removeprefix("kelvora: error: ").rstrip()),
        (trials.assign(subject=trials.subject.where(trials.index != 3, None)), "subject",
         'data frame: row 4, column "subject" is empty: every row needs a value of each '
         'grouping column'),
        (trials.assign(g=np.where(trials.index == 5, np.nan, 1.0)), "g",
         'data frame: row 6, column "g" is missing: every row needs a value of each '
         'grouping column'),
        (trials.assign(g=pd.array([1] * 5 + [None] * (len(trials) - 5), dtype="Int64")), "g",
         'data frame: row 6, column "g" is missing: every row needs a value of each '
         'grouping column'),
        (trials.assign(subject=trials.subject.where(trials.index != 2, "a\udcff")), "subject",
         "data frame: row 3, column \"subject\" is not valid text ('a\\udcff' holds the lone "
         "surrogate U+DCFF at position 2)"),
        (pd.concat([trials, trials[["level"]]], axis=1), "subject",
         'data frame: the header has 2 columns named "level"'),
    ]
    assert "is not UTF-8 text (byte 0xE9 at position 4)" in cases[0][2]
    for table, by, message in cases:
        with pytest.raises(kelvora.KelvoraError) as raised:
            kelvora.study(table, x="level", correct="response", by=by, runs=0, seed=1)
        assert str(raised.value) == message


def test_dates_and_times_as_groups_keep_their_type_and_the_files_seeds(cli, trials, tmp_path):
    frame = trials.assign(day=pd.to_datetime(np.where(trials.condition == "A", "2020-03-01",
                                                      "2020-03-02")))
    study = kelvora.study(frame, x="level", correct="response", by=["subject", "day"],
                          runs=9, seed=4)
    assert study.fits.day.dtype == frame.day.dtype
    assert study.comparisons.day_2.dtype == frame.day.dtype
    assert study.groups[0]["key"] == ("s1", pd.Timestamp("2020-03-01"))
    # A date column gives the groups and seeds of the same table written as CSV.
    path = tmp_path / "days.csv"
    frame.to_csv(path, index=False)
    expected = cli_study(cli, path, "--x", "level", "--correct", "response", "--by",
                         "subject,day", "-e", "#runs 9\n#random_seed 4")
    assert study.fits.seed.tolist() == [row["seed"] for row in expected["fits"]]
    assert [str(d.date()) for d in study.fits.day] == [row["day"] for row in expected["fits"]]

    stamps = trials.assign(when=pd.to_datetime("2020-03-01 12:30:00").tz_localize("Europe/Berlin"))
    at = kelvora.study(stamps, x="level", correct="response", by="when", runs=0, seed=4)
    assert at.params.when.dtype == stamps.when.dtype and at.params.when[0] == stamps.when[0]
    days = trials.assign(day=[datetime.date(2020, 3, 1)] * len(trials))
    day = kelvora.study(days, x="level", correct="response", by="day", runs=0, seed=4)
    assert day.params.day.tolist() == [datetime.date(2020, 3, 1)] * 4


def test_comparisons_within_a_column_pair_only_its_own_groups(trials):
    study = kelvora.study(trials, x="level", correct="response", by=["subject", "condition"],
                          compare_within="subject", runs=9, seed=2, cuts=0.5)
    c = study.comparisons
    assert len(c) == 3 * 2 and (c.subject_1 == c.subject_2).all()
    assert (c.condition_1 != c.condition_2).all()
    full = kelvora.study(trials, x="level", correct="response", by=["subject", "condition"],
                         runs=9, seed=2, cuts=0.5).comparisons
    same = full[full.subject_1 == full.subject_2].reset_index(drop=True)
    pd.testing.assert_frame_equal(c, same, check_exact=True)
    with pytest.raises(kelvora.KelvoraError,
                       match='^cannot compare within "level": it is not a grouping column$'):
        kelvora.study(trials, x="level", correct="response", by="subject",
                      compare_within=["level"], runs=9)


def test_grouping_columns_keep_their_types_and_a_categoricals_order():
    trials = pd.read_csv(TRIALS)
    trials["subject"] = trials.subject.str[1:].astype(int)
    trials["condition"] = pd.Categorical(trials.condition, categories=["B", "A"], ordered=True)
    study = kelvora.study(trials, x="level", correct="response", by=("subject", "condition"),
                          runs=20, seed=1)
    fits = study.fits
    assert fits.subject.dtype == np.int64
    assert isinstance(fits.condition.dtype, pd.CategoricalDtype)
    assert list(fits.condition.cat.categories) == ["B", "A"] and fits.condition.cat.ordered
    # Groups follow the categories within each subject (first appearance across subjects).
    assert list(zip(fits.subject, fits.condition)) == [(1, "B"), (1, "A"), (2, "B"), (2, "A"),
                                                       (3, "B"), (3, "A")]
    assert [g["key"] for g in study.groups] == list(zip(fits.subject, fits.condition))
    assert all(type(g["key"][0]) is int or isinstance(g["key"][0], np.integer)
               for g in study.groups)
    for column in ("blocks", "trials", "seed"):
        assert fits[column].dtype == np.int64, column
    for column in ("correct", "trials"):
        assert study.blocks[column].dtype == np.int64, column
    assert isinstance(study.seed, int)
    # Each subject's conditions compare in the categories' order: A - B for all three.
    c = study.comparisons
    within = c[c.subject_1 == c.subject_2]
    assert len(within) and (within.condition_1 == "B").all() and (within.condition_2 == "A").all()
    assert c.subject_1.dtype == np.int64
    # Floats and booleans come back as such.
    trials["weight"] = trials.subject / 2
    trials["late"] = trials.level > 2
    other = kelvora.study(trials, x="level", correct="response", by=("weight", "late"), runs=0,
                          seed=1)
    assert other.params.weight.dtype == np.float64 and other.params.late.dtype == bool
    assert set(other.params.weight) == {0.5, 1.0, 1.5}


def test_nan_limits_have_their_reasons_and_no_p_is_below_what_the_runs_allow(trials):
    # 39 runs resolve levels from 1/40 to 39/40 only: 0.023 and 0.977 are beyond them. The
    # thresholds of s1 differ in every run, so p is its floor 2 / (R + 1), not 0.
    study = kelvora.study(trials, x="level", correct="response", by=("subject", "condition"),
                          compare_within="subject", runs=39, seed=3)
    th = study.thresholds
    assert th["quant_0.023"].isna().all()
    assert th.nan.str.startswith("beyond-runs: quant_0.023, quant_0.977").all()
    c = study.comparisons
    assert (c.p_two_sided >= 2 / 40).all() and (c.p_two_sided <= 1).all()
    assert 2 / 40 in set(c.p_two_sided)
    assert (c.nan == "beyond-runs: quant_0.023, quant_0.977").all()
    text = study.summary()
    assert "\nNaN limits of the thresholds\n  s1/A cut 0.2: beyond-runs: quant_0.023" in text
    assert "\n  NaN in 9 rows: beyond-runs: quant_0.023, quant_0.977\n" in text
