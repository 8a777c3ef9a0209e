"""Thresholds on psi (psi_cuts=): Fit bundles and tables, Study tables, figures that tell the two
kinds of threshold apart, and the same bits as the command-line program."""

import numpy as np
import pytest

import kelvora
from conftest import ROOT, TWO_AFC


@pytest.fixture(scope="module")
def fit():
    return kelvora.fit(TWO_AFC, shape="Weibull", runs=99, seed=9, psi_cuts=[0.4, 0.75, 0.95])


def test_fit_has_bundles_and_tables_on_psi(fit):
    assert fit.psi_cuts == (0.4, 0.75, 0.95)
    est = fit.psi_thresholds.est[0]
    assert np.isnan(est[0])  # below the guess rate 0.5: psi never gets there
    # psi reaches its level at its threshold, and dpsi/dx is the curve's slope there.
    np.testing.assert_allclose(fit.curve(est[1:]), [0.75, 0.95], rtol=1e-12)
    h = 1e-6
    slope = (fit.curve(est[1:] + h) - fit.curve(est[1:] - h)) / (2 * h)
    np.testing.assert_allclose(fit.psi_slopes.est[0, 1:], slope, rtol=1e-6)
    assert fit.psi_thresholds.lims.shape == (4, 3)
    tables = fit.to_frame()
    assert set(tables) == {"params", "thresholds", "slopes", "psi_thresholds", "psi_slopes"}
    th = tables["psi_thresholds"]
    assert list(th.psi_cut) == [0.4, 0.75, 0.95]
    assert th.nan[0].startswith("outside-psi-range: est, sd, quant_0.023")
    assert th.unreached.dtype.kind == "i"
    assert "Thresholds on psi: x at which psi" in fit.summary()


def test_without_psi_cuts_nothing_changes():
    plain = kelvora.fit(TWO_AFC, shape="Weibull", runs=9, seed=9)
    assert plain.psi_cuts == ()
    assert plain.psi_thresholds.est is None and plain.psi_slopes.sim is None
    assert "PSI" not in plain.prefs
    assert set(plain.to_frame()) == {"params", "thresholds", "slopes"}


def test_study_tables_and_comparisons_on_psi(cli, tmp_path):
    trials = ROOT / "tests" / "data" / "study_trials.csv"
    options = dict(x="level", correct="response", by=["subject", "condition"],
                   shape="Weibull", runs=49, seed=7, psi_cuts=0.75)
    s = kelvora.study(trials, **options)
    assert s.psi_cuts == (0.75,)
    assert len(s.psi_thresholds) == len(s.groups)
    assert set(s.comparisons.quantity) == {"threshold", "slope", "psi_threshold", "psi_slope"}
    # The command-line program writes the same tables.
    import pandas as pd
    out = tmp_path / "out"
    import subprocess
    subprocess.run([cli, "study", str(trials), "--x", "level", "--correct", "response",
                    "--by", "subject,condition", "-e", "#shape Weibull", "-e", "#runs 49",
                    "-e", "#random_seed 7", "-e", "#psi_cuts 0.75", "-O", str(out)], check=True)
    written = pd.read_csv(out / "psi_thresholds.csv")
    np.testing.assert_array_equal(written.est.to_numpy(), s.psi_thresholds.est.to_numpy())
    plain = kelvora.study(trials, x="level", correct="response", by="subject", runs=0)
    assert plain.psi_thresholds is None and plain.psi_cuts == ()


matplotlib = pytest.importorskip("matplotlib")


def _legend_texts(ax):
    return [t.get_text() for legend in ax.get_children()
            if isinstance(legend, matplotlib.legend.Legend) for t in legend.get_texts()]


def test_figures_tell_the_two_kinds_apart(fit):
    matplotlib.use("Agg")
    ax = fit.plot()
    texts = _legend_texts(ax)
    assert "thresholds at F = 0.2, 0.5, 0.8" in texts
    assert "thresholds at psi = 0.4, 0.75, 0.95" in texts
    squares = [line for line in ax.lines if line.get_marker() == "s" and len(line.get_xdata())]
    assert len(squares) == 1
    np.testing.assert_allclose(squares[0].get_ydata(), [0.75, 0.95])  # the unreached 0.4 is left out
    np.testing.assert_allclose(squares[0].get_xdata(), fit.psi_thresholds.est[0, 1:])
    matplotlib.pyplot.close(ax.figure)
    ax = fit.plot(show_psi_thresholds=False)
    assert not [line for line in ax.lines if line.get_marker() == "s"]
    assert "thresholds at F = 0.2, 0.5, 0.8" not in _legend_texts(ax)
    matplotlib.pyplot.close(ax.figure)
    trials = ROOT / "tests" / "data" / "study_trials.csv"
    s = kelvora.study(trials, x="level", correct="response", by=["subject", "condition"],
                      shape="Weibull", runs=19, seed=7, psi_cuts=0.75)
    fig = s.plot(colour="condition")
    first = fig.axes[0]
    texts = _legend_texts(first)
    assert "thresholds at psi = 0.75" in texts and "condition=A" in texts
    matplotlib.pyplot.close(fig)
