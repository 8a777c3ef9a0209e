"""kelvora.study with conditions: the command-line program's joint tables from a mapping of
entries, and models that are the same written two ways give the same maximum."""

import numpy as np
import pandas as pd
import pytest

import kelvora
from test_study import TRIALS, assert_frame_is, cli_study

JOINT = ("params", "thresholds", "fits", "comparisons", "models", "model_comparisons",
         "coefficients")


@pytest.fixture(scope="module")
def trials():
    return pd.read_csv(TRIALS)


def test_joint_tables_are_the_programs(cli, trials):
    expected = cli_study(cli, TRIALS, "--x", "level", "--correct", "response", "--by", "subject",
                         "--conditions", "condition", "--model", "lambda=shared,beta=shared",
                         "--compare", "alpha=shared", "-e", "#runs 29\n#random_seed 3\n#cuts 0.5")
    study = kelvora.study(trials, x="level", correct="response", by="subject",
                          conditions="condition", model={"lambda": "shared", "beta": "shared"},
                          compare={"alpha": "shared"}, runs=29, seed=3, cuts=0.5)
    for name in JOINT:
        assert_frame_is(getattr(study, name), expected[name], name)
    assert study.by == ("subject", "condition") and study.conditions == ("condition",)
    assert list(study.params.joint[:4]) == ["free", "shared", "fixed", "shared"]


def test_the_joint_grid_posterior_is_the_programs(cli, trials):
    expected = cli_study(cli, TRIALS, "--x", "level", "--correct", "response", "--by", "subject",
                         "--conditions", "condition", "--model", "lambda=shared,beta=shared",
                         "-e", "#runs 0\n#posterior grid\n#cuts 0.5")
    study = kelvora.study(trials, x="level", correct="response", by="subject",
                          conditions="condition", model={"lambda": "shared", "beta": "shared"},
                          runs=0, posterior="grid", cuts=0.5)
    for name in ("params", "thresholds", "models", "coefficients"):
        assert_frame_is(getattr(study, name), expected[name], name)
    # A shared parameter has one posterior in every condition, its coefficient's.
    params, coefficients = study.params, study.coefficients
    for subject, lam in params[params.param == "lambda"].groupby("subject"):
        own = coefficients[(coefficients.subject == subject) & (coefficients.coefficient == "lambda")]
        assert (lam.post_median == own.post_median.iloc[0]).all()
        assert (lam["post_0.977"] == own["post_0.977"].iloc[0]).all()


def test_the_same_model_written_two_ways_has_the_same_maximum(trials):
    def loglik(**model):
        study = kelvora.study(trials, x="level", correct="response", by="subject",
                              conditions="condition", model=model, runs=0)
        return study.models.loglik.to_numpy(), study.models.free_params.to_numpy()
    # One row of ones is one coefficient for both conditions: shared.
    shared, matrix = loglik(alpha="shared"), loglik(alpha=np.ones((1, 2)))
    np.testing.assert_allclose(matrix[0], shared[0], rtol=1e-9)
    np.testing.assert_array_equal(matrix[1], shared[1])
    # An intercept and a column that tells the two conditions apart is alpha free.
    with_contrast = trials.assign(contrast=(trials.condition == "B").astype(float))
    free = kelvora.study(trials, x="level", correct="response", by="subject",
                         conditions="condition", runs=0).models
    linear = kelvora.study(with_contrast, x="level", correct="response", by="subject",
                           conditions="condition", model={"alpha": "~ contrast"}, runs=0).models
    np.testing.assert_allclose(linear.loglik, free.loglik, rtol=1e-9)
    fixed = kelvora.study(trials, x="level", correct="response", by="subject",
                          conditions="condition", model={"lambda": {"A": 0.01, "B": 0.02}},
                          runs=0).params
    lam = fixed[fixed.param == "lambda"]
    assert (lam.est == lam.condition.map({"A": 0.01, "B": 0.02})).all() and lam.fixed.all()


@pytest.mark.parametrize("keywords, error, words", [
    (dict(conditions="condition", model={"delta": "free"}), kelvora.KelvoraError,
     'unknown parameter "delta"'),
    (dict(model={"alpha": "free"}), TypeError, "model= and compare= need conditions="),
    (dict(conditions="condition", model={"alpha": True}), TypeError, "no entry of a model"),
    (dict(conditions="condition", model=["alpha=free"]), TypeError, "a model is a mapping"),
    (dict(conditions="condition", compare={"beta": "shared", "alpha": "shared"},
          model={"alpha": "~ level"}), kelvora.KelvoraError, "differs from"),
])
def test_bad_joint_models_raise(trials, keywords, error, words):
    with pytest.raises(error, match=words):
        kelvora.study(trials, x="level", correct="response", by="subject", **keywords)


def test_the_figure_has_a_panel_per_unit_conditions_in_colour_and_shared_parameters_named(trials):
    import matplotlib
    import matplotlib.legend
    matplotlib.use("Agg")
    study = kelvora.study(trials, x="level", correct="response", by="subject",
                          conditions="condition", model={"lambda": "shared", "beta": "shared"},
                          runs=0)
    fig = study.plot()
    panels = [ax for ax in fig.axes if ax.get_visible()]
    assert [ax.get_title() for ax in panels] == [
        f"subject={s}\nbeta shared, lambda shared" for s in ("s1", "s2", "s3")]
    legends = [a for a in panels[0].get_children() if isinstance(a, matplotlib.legend.Legend)]
    assert [[t.get_text() for t in legend.get_texts()] for legend in legends][0] == [
        "condition=A", "condition=B"]
