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


def _legend_texts(legend):
    return [t.get_text() for t in legend.get_texts()]


@pytest.fixture(scope="module")
def trials():
    import pandas as pd
    from conftest import ROOT
    return pd.read_csv(ROOT / "tests" / "data" / "study_trials.csv")


def test_labels_come_from_the_data_and_the_task(trials, fit):
    one = trials[trials.subject == "s1"]
    yes_no = kelvora.fit(one, x="level", correct="response", n_intervals=1, runs=0)
    two_afc = kelvora.fit(one, x="level", correct="response", n_intervals=2, runs=0)
    cases = [(yes_no, {}, "level", "proportion of response"),
             (two_afc, {}, "level", "proportion correct"),
             (fit, {}, "stimulus level x", "proportion correct"),
             (yes_no, {"xlabel": "contrast (%)", "ylabel": "P(yes)"}, "contrast (%)", "P(yes)")]
    for f, options, xlabel, ylabel in cases:
        ax = f.plot(**options)
        assert (ax.get_xlabel(), ax.get_ylabel()) == (xlabel, ylabel), options
        matplotlib.pyplot.close(ax.figure)


def test_fit_figure_artists_legends_and_scale(fit):
    ax = fit.plot(logx=True)
    assert ax.get_xscale() == "log"
    assert len(ax.collections) >= 2  # the data; the outer limits' error bars
    assert len(ax.lines) == 4  # the curve, the diamonds and the two rows of caps
    # The curve covers the data's range and no more than 4% of it on either side (on the
    # log scale here).
    curve = np.log10(ax.lines[0].get_xdata())
    lo, hi = np.log10(TWO_AFC[:, 0].min()), np.log10(TWO_AFC[:, 0].max())
    assert curve[0] == pytest.approx(lo - 0.04 * (hi - lo))
    assert curve[-1] == pytest.approx(hi + 0.04 * (hi - lo))
    # The limits are drawn above the data markers.
    points = ax.collections[0]
    bars = [c for c in ax.collections[1:] if c.get_zorder() > points.get_zorder()]
    assert bars, "no limits above the data"
    # Two legends: the curve, and the marker sizes in trials.
    legends = [a for a in ax.get_children() if isinstance(a, matplotlib.legend.Legend)]
    texts = sorted(_legend_texts(legend) for legend in legends)
    assert texts == [["40", "50", "60"], ["Weibull fit"]]
    titles = sorted(legend.get_title().get_text() for legend in legends)
    assert titles == ["", "trials"]
    matplotlib.pyplot.close(ax.figure)
    with pytest.raises(ValueError, match="logx=True needs every stimulus level above 0"):
        kelvora.fit(np.array([[0.0, 5, 5], [1, 8, 2], [2, 10, 0]]), runs=0).plot(logx=True)
    with pytest.raises(TypeError):
        fit.plot(marker_size=3)


def test_study_figure_keeps_one_size_scale_and_takes_style_options(trials):
    # s3's blocks have half the trials of s1's: its markers have half the area.
    fewer = trials[(trials.subject != "s3") | (trials.index % 2 == 0)]
    study = kelvora.study(fewer, x="level", correct="response", by="subject", runs=19, seed=1)
    fig = study.plot(marker_scale=2, logx=True, ylabel="P(correct)")
    panels = [ax for ax in fig.axes if ax.get_visible()]
    areas = {}
    for ax, group in zip(panels, study.groups):
        points = ax.collections[0]
        blocks = study.blocks[study.blocks.subject == group["key"][0]]
        areas[group["key"][0]] = points.get_sizes() / blocks.trials.to_numpy()
        assert ax.get_xscale() == "log"
    reference = areas["s1"][0]
    for subject, per_trial in areas.items():
        np.testing.assert_allclose(per_trial, reference, err_msg=subject)
    np.testing.assert_allclose(reference * study.blocks.trials.max(), 2 * 120.0)
    assert panels[0].get_ylabel() == "P(correct)"
    assert [ax.get_xlabel() for ax in panels] == ["level"] * 3
    legend = panels[0].get_legend()
    assert legend.get_title().get_text() == "trials"
    with pytest.raises(TypeError):
        study.plot(marker_size=2)
    matplotlib.pyplot.close("all")


def test_goodness_of_fit_figure(fit):
    fig = fit.plot_gof()
    by_x, by_psi, deviance = fig.axes
    residuals = by_x.collections[0].get_offsets()
    np.testing.assert_allclose(residuals[:, 0], TWO_AFC[:, 0])
    # Their squares add up to the deviance the engine reports.
    assert np.sum(residuals[:, 1] ** 2) == pytest.approx(fit.stats[0, 0], rel=1e-10)
    np.testing.assert_allclose(by_psi.collections[0].get_offsets()[:, 0],
                               fit.curve(TWO_AFC[:, 0]))
    assert (by_x.get_xlabel(), by_psi.get_xlabel(), deviance.get_xlabel()) == \
        ("stimulus level x", "predicted psi", "deviance D")
    assert len(deviance.patches) == 40  # the histogram's bars
    heights = sum(p.get_height() for p in deviance.patches)
    assert heights == np.isfinite(fit.simstats[:, 0]).sum()
    observed = deviance.lines[0].get_xdata()
    assert observed[0] == fit.stats[0, 0]
    assert _legend_texts(deviance.get_legend())[1].startswith(
        f"observed D = {fit.stats[0, 0]:.3g}, cpe ")
    matplotlib.pyplot.close(fig)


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


@pytest.fixture(scope="module")
def posterior_fit():
    return kelvora.fit(TWO_AFC, shape="Weibull", n_intervals=2, runs=0, posterior="grid")


def test_the_grid_posterior_has_marginals_that_integrate_to_one(posterior_fit):
    post = posterior_fit.posterior
    assert kelvora.fit(TWO_AFC, shape="Weibull", n_intervals=2).posterior is None
    assert post.evaluations > 10000
    assert post.band.shape == (101, 2 + len(posterior_fit.conf))
    assert post.marginal("gamma") is None  # fixed by the design
    for name in ("alpha", "beta", "lambda"):
        nodes, density = post.marginal(name)
        area = np.sum(np.diff(nodes) * (density[1:] + density[:-1]) / 2)
        assert area == pytest.approx(1, abs=2e-3), name
    # Median and limits of each parameter in order, the estimate's threshold inside them.
    post_th = posterior_fit.thresholds.post
    assert post_th.shape == (3 + len(posterior_fit.conf), len(posterior_fit.cuts))
    assert np.all(np.diff(post_th[3:], axis=0) > 0)
    assert np.all((post_th[3] < posterior_fit.thresholds.est[0]) &
                  (posterior_fit.thresholds.est[0] < post_th[-1]))


def test_plots_of_the_grid_posterior(posterior_fit):
    ax = posterior_fit.plot()
    labels = [c.get_label() for c in ax.collections]
    assert any("credible band" in label for label in labels)
    fig = posterior_fit.plot_posterior()
    assert [a.get_xlabel() for a in fig.axes] == ["alpha", "beta", "lambda"]
    assert fig.axes[1].get_xscale() == "log"
    with pytest.raises(kelvora.KelvoraError, match="no grid posterior"):
        kelvora.fit(TWO_AFC, shape="Weibull", n_intervals=2).plot_posterior()


def test_a_beta_binomial_posterior_has_its_dispersion():
    f = kelvora.fit(TWO_AFC, shape="Weibull", n_intervals=2, posterior="grid",
                    overdispersion="beta-binomial")
    rho = f.posterior.dispersion
    assert rho.shape == (3 + len(f.conf),)
    assert 0 <= rho[3] < rho[1] < rho[-1] <= 0.2
    statistic, p = f.posterior.dispersion_test
    assert statistic >= 0 and 0 < p <= 0.5
    nodes, density = f.posterior.marginal("rho")
    assert nodes[0] == 0 and density.min() >= 0
    assert kelvora.fit(TWO_AFC, posterior="grid").posterior.dispersion is None
