"""kelvora.fit: options, data in the shapes users hold them, errors, warnings and text."""

import logging
import warnings

import numpy as np
import pandas as pd
import pytest

import kelvora
from conftest import TWO_AFC, assert_same_bits
from kelvora._options import format_value


@pytest.mark.parametrize("value, text", [
    (True, "TRUE"), (False, "FALSE"), (0, "0"), (0.1, "0.1"), (1e-300, "1e-300"),
    (float("nan"), "NaN"), (-float("inf"), "-Inf"), (np.float32(0.5), "0.5"),
    ([0.25, 0.5], "0.25 0.5"), (np.array([[1, 2], [3, 4]]), "1 2\n3 4"),
    ("flat 0 0.06", "flat 0 0.06"),
])
def test_values_are_written_as_the_engine_reads_them(value, text):
    assert format_value("k", value) == text


def test_keywords_give_the_bits_of_the_same_preference_text():
    text = ("#shape Weibull\n#n_intervals 2\n#runs 50\n#random_seed 5\n#cuts 0.25 0.75\n"
            "#fix_lambda 0.01\n#conf 0.1 0.9\n#slope_opt log x")
    by_text = kelvora.fit(TWO_AFC, prefs=text)
    by_keywords = kelvora.fit(TWO_AFC, shape="Weibull", n_intervals=2, runs=50, seed=5,
                              cuts=[0.25, 0.75], fix_lambda=0.01, conf=(0.1, 0.9),
                              slope_opt="log x")
    for name in ("est", "sim", "thresholds", "slopes"):
        a, b = getattr(by_text, name), getattr(by_keywords, name)
        assert_same_bits(getattr(a, "lims", a), getattr(b, "lims", b), name)
    assert by_keywords.cuts == (0.25, 0.75) and by_keywords.conf == (0.1, 0.9)
    # A keyword wins over the same key in the text, as a later entry does in the engine.
    assert kelvora.fit(TWO_AFC, prefs=text, runs=3).sim.shape == (3, 4)


def test_gen_params_array_and_bootstrap_t_members():
    fit = kelvora.fit(TWO_AFC, shape="Weibull", runs=20, seed=1, do_bootstrap_t=True,
                      gen_params=np.array([3.0, 4.0, 0.5, 0.01]))
    assert fit.sim.shape == (20, 4)
    assert fit.params.t1.shape == (20, 4) and fit.params.t2.shape == (20, 4)


def test_frames_by_column_and_trial_level_give_the_matrix_bits():
    frame = pd.DataFrame({"level": TWO_AFC[:, 0], "right": TWO_AFC[:, 1], "wrong": TWO_AFC[:, 2],
                          "n": TWO_AFC[:, 1] + TWO_AFC[:, 2]})
    options = dict(shape="Weibull", runs=30, seed=2)
    reference = kelvora.fit(TWO_AFC, matrix_format="XRW", **options)
    for columns in (dict(wrong="wrong"), dict(trials="n")):
        fit = kelvora.fit(frame, x="level", correct="right", **columns, **options)
        assert_same_bits(fit.sim, reference.sim, str(columns))
    # One row per trial, correct 0/1, shuffled: counted into blocks by level, the blocks in
    # the order of their first rows (here one trial of each block in the order of TWO_AFC).
    rows = [(x, c) for x, r, w in TWO_AFC for c in [1] * int(r) + [0] * int(w)]
    firsts = [rows.pop(rows.index(next(r for r in rows if r[0] == x))) for x in TWO_AFC[:, 0]]
    trials = pd.concat([pd.DataFrame(firsts, columns=["level", "correct"]),
                        pd.DataFrame(rows, columns=["level", "correct"]).sample(frac=1,
                                                                              random_state=0)])
    by_trial = kelvora.fit(trials, x="level", correct="correct", **options)
    by_block = kelvora.fit(frame, x="level", correct="right", trials="n", **options)
    assert_same_bits(by_trial.sim, by_block.sim, "trial level")
    assert by_trial.data.shape == (8, 3)


BAD_INPUT = [
    # (data, keywords, exception, words of the message)
    (np.ones((4, 2)), {}, ValueError, "R x 3 array"),
    (np.ones((2, 4, 3)), {}, ValueError, "got shape (2, 4, 3)"),
    ([[1, 2, 3], [4, 5]], {}, ValueError, "R x 3 array"),
    (np.array([["a", "b", "c"]]), {}, TypeError, "array of numbers"),
    (pd.DataFrame({"x": [1.0], "r": ["3"], "w": [2.0]}), {}, TypeError,
     "column 'r' is not numeric"),
    (pd.DataFrame({"x": [1.0], "r": [3.0]}), dict(x="x", correct="nope", trials="r"),
     ValueError, "no column 'nope'"),
    (pd.DataFrame({"x": [1.0], "r": [3.0]}), dict(x="x", correct="r", trials="r", wrong="r"),
     TypeError, "not both"),
    (pd.DataFrame({"x": [1.0, 2.0], "c": [1, 2]}), dict(x="x", correct="c"), ValueError,
     "correct must be 0 or 1"),
    (np.ones((3, 3)), dict(x="a"), TypeError, "pick columns of a data frame"),
    (np.where(TWO_AFC == 23, np.nan, TWO_AFC), {}, kelvora.KelvoraError,
     "error in data matrix: illegal non-real values"),
    (np.where(TWO_AFC == 23, -23, TWO_AFC), {}, kelvora.KelvoraError,
     "error in data matrix: illegal negative values"),
    (TWO_AFC, dict(shape="banana"), kelvora.KelvoraError,
     'Unknown SHAPE "banana" - recognized values are:\n\tcumulative Gaussian'),
    (TWO_AFC, dict(lapse=0.01), TypeError, "unknown option 'lapse'"),
    (TWO_AFC, dict(write_st_deriv="d"), TypeError, "no preference key WRITE_ST_DERIV"),
    (TWO_AFC, dict(runs=-1), kelvora.KelvoraError, "RUNS cannot be less than 0"),
    (TWO_AFC, dict(shape="Weibull\n#runs 5"), ValueError, "cannot hold a line break"),
    (TWO_AFC, dict(cuts={"a": 1}), TypeError, "option cuts: expected a number"),
    (TWO_AFC, dict(seed=1, random_seed=2), TypeError, "both set #RANDOM_SEED"),
    (TWO_AFC, dict(prefs="#write_pa a\n#write_pa b"), kelvora.KelvoraError,
     "multiple occurences of #WRITE_PA in batch file"),
    (TWO_AFC, dict(matrix_format="xyn", x="x"), TypeError, "pick columns"),
    (None, {}, kelvora.KelvoraError, "no data supplied!"),
]


@pytest.mark.parametrize("data, keywords, error, words", BAD_INPUT)
def test_bad_input_raises_with_a_clear_message(data, keywords, error, words):
    with pytest.raises(error) as raised:
        kelvora.fit(data, **keywords)
    assert words in str(raised.value)


def test_frame_layout_conflicting_with_matrix_format_is_refused():
    frame = pd.DataFrame({"x": TWO_AFC[:, 0], "r": TWO_AFC[:, 1], "w": TWO_AFC[:, 2]})
    with pytest.raises(ValueError, match="matrix_format='xyn' conflicts"):
        kelvora.fit(frame, x="x", correct="r", wrong="w", matrix_format="xyn")


def test_results_are_read_only_and_members_absent_are_none():
    fit = kelvora.fit(TWO_AFC, runs=0)
    with pytest.raises(ValueError):
        fit.est[0, 0] = 1.0
    assert fit.sim.size == 0 and fit.params.t1 is None and fit.gof.lims is None
    assert fit.params.lims.shape[0] == 0 and fit.seed is not None


def test_warnings_console_and_logging(caplog, capsys):
    with pytest.warns(kelvora.KelvoraWarning,
                      match="^the data matrix in the preference string will be ignored$"):
        kelvora.fit(TWO_AFC, prefs="#data\n1 2 3", runs=0)
    with caplog.at_level(logging.INFO, logger="kelvora"):
        fit = kelvora.fit(TWO_AFC, runs=0)
    assert "fitting to original data" in fit.console
    assert any("fitting to original data" in r.getMessage() for r in caplog.records)
    assert capsys.readouterr().out == ""
    kelvora.fit(TWO_AFC, runs=0, verbose=True)
    assert "fitting to original data" in capsys.readouterr().out
    assert kelvora.fit(TWO_AFC, runs=0, verbose=False).console == ""


def test_summary_is_the_programs(cli, tmp_path):
    import subprocess
    job = tmp_path / "summary.job"
    job.write_text("#shape Weibull\n#runs 99\n#random_seed 4\n#data\n"
                   + "\n".join(" ".join(map(repr, row)) for row in TWO_AFC.tolist()))
    expected = subprocess.run([cli, "--summary", str(job)], capture_output=True, text=True,
                              check=True).stdout
    fit = kelvora.fit(TWO_AFC, shape="Weibull", runs=99, seed=4)
    assert str(fit).rstrip("\n") == expected.rstrip("\n")
    assert fit.summary() == str(fit) and "<pre>" in fit._repr_html_()
    # The summary's own results stay out of the Fit: only the front end's names are there.
    assert all(n.split(".")[0] in ("est", "stats", "sim", "simstats", "ldot") or
               n.startswith("kelvora_") for n in fit.results)


def test_selftest_passes():
    assert kelvora.selftest() is True


def test_an_estimate_on_a_bound_of_its_prior_is_flagged_and_warned_of():
    # A yes/no observer saying "yes" in 12% of the trials at the lowest level: the default
    # guess prior, flat on [0, 0.05], holds gamma at its upper bound.
    blocks = np.array([[1, 12, 100], [2, 14, 100], [3, 30, 100], [4, 62, 100], [5, 90, 100],
                       [6, 99, 100]], dtype=float)
    with pytest.warns(kelvora.KelvoraWarning, match=r"gamma = 0\.0\d* is on the upper bound "
                      r"0\.05 of its prior: #gamma_limits or #gamma_prior widens it"):
        f = kelvora.fit(blocks, n_intervals=1, matrix_format="XRN", runs=0)
    params = f.to_frame()["params"]
    assert params.at_bound.tolist() == ["", "", "upper", "lower"]  # lambda at 0
    assert "gamma = 0.0" in f.summary() and "upper bound 0.05 of its prior" in f.summary()
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error", kelvora.KelvoraWarning)
        wide = kelvora.fit(blocks, n_intervals=1, matrix_format="XRN", runs=0,
                           gamma_limits=[0, 0.3])
    assert wide.to_frame()["params"].at_bound[2] == ""  # gamma; lambda may sit at 0


def test_a_slope_on_the_steepness_guard_is_flagged_and_warned_of():
    # None right below x = 3.5, all above: the logistic's beta (a spread) ends on the guard,
    # 0.1 / (logit(0.99) - logit(0.01)).
    blocks = np.array([[x, 0 if x < 4 else 30, 30] for x in range(1, 7)], dtype=float)
    with pytest.warns(kelvora.KelvoraWarning, match=r"beta = 0\.0108811 is on the steepness "
                      r"guard 0\.0108811: the likelihood keeps rising as F steepens"):
        f = kelvora.fit(blocks, n_intervals=1, matrix_format="XRN", runs=0)
    assert f.to_frame()["params"].at_bound.tolist() == ["", "lower", "lower", "lower"]
    assert "#beta_limits or #beta_prior bounds it" in f.summary()
