"""fit.plot and fit.curve: the engine's curve, and a figure of the data and thresholds."""

import numpy as np
import pytest

import kelvora
from conftest import TWO_AFC

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")


@pytest.fixture(scope="module")
def fit():
    return kelvora.fit(TWO_AFC, shape="Weibull", n_intervals=2, runs=99, seed=9,
                       cuts=[0.25, 0.5, 0.75])


def test_curve_passes_through_each_threshold_at_its_cut(fit):
    alpha, beta, gamma, lam = fit.est[0]
    psi = fit.curve(fit.thresholds.est[0])
    # At the threshold of cut c, F = c, so psi = gamma + (1 - gamma - lambda) c.
    expected = gamma + (1 - gamma - lam) * np.array(fit.cuts)
    np.testing.assert_allclose(psi, expected, rtol=1e-12)
    # The Weibull form: F(x) = 1 - exp(-(x / alpha)^beta).
    x = np.array([0.5, 2.0, 4.0])
    np.testing.assert_allclose(fit.curve(x),
                               gamma + (1 - gamma - lam) * (1 - np.exp(-(x / alpha) ** beta)),
                               rtol=1e-12)
    assert fit.shape == "Weibull"


def test_plot_draws_data_by_trials_curve_and_limits(fit):
    ax = fit.plot()
    points = ax.collections[0]
    np.testing.assert_allclose(points.get_offsets()[:, 1], TWO_AFC[:, 1] / TWO_AFC[:, 1:].sum(1))
    sizes = points.get_sizes()
    trials = TWO_AFC[:, 1:].sum(1)  # 40 or 60 trials a block: marker areas 2:3
    np.testing.assert_allclose(sizes / sizes.max(), trials / trials.max())
    curve = ax.lines[0].get_xydata()
    np.testing.assert_allclose(curve[:, 1], fit.curve(curve[:, 0]))
    assert curve[0, 0] >= 0  # a Weibull curve starts at 0 at the earliest
    assert "BCa limits" in ax.get_title()
    matplotlib.pyplot.close(ax.figure)


def test_a_fit_from_job_text_has_no_data_to_draw():
    fit = kelvora.fit(prefs="#data\n1 10 10\n2 15 5\n3 19 1", runs=0)
    with pytest.raises(kelvora.KelvoraError, match="no data matrix to draw"):
        fit.plot()


def test_study_plot_panels_by_group_and_colours_by_one_column():
    import pandas as pd
    from conftest import ROOT
    trials = pd.read_csv(ROOT / "tests" / "data" / "study_trials.csv")
    study = kelvora.study(trials, x="level", correct="response", by=("subject", "condition"),
                          runs=19, seed=1)
    fig = study.plot(colour="condition")
    panels = [ax for ax in fig.axes if ax.get_visible()]
    assert [ax.get_title() for ax in panels] == ["subject=s1", "subject=s2", "subject=s3"]
    assert all(len(ax.lines) >= 2 for ax in panels)  # one fitted curve per condition
    assert len(study.plot().axes) >= len(study.groups)  # a panel per group without colour
    with pytest.raises(ValueError, match="not one of the grouping columns"):
        study.plot(colour="level")
    matplotlib.pyplot.close("all")
