"""kelvora.fit: one job on the engine, its results as a Fit."""

from __future__ import annotations

import html
import logging
import os
import sys
import warnings
from typing import TYPE_CHECKING, Any, Optional, Sequence, Union

import numpy as np

from . import _core
from ._data import as_matrix
from ._errors import KelvoraError, KelvoraWarning
from ._options import entries_text
from ._plot import STYLE_OPTIONS
from ._results import OUTPUTS, Bundle, OutputPlan, make_posterior, read_only

if TYPE_CHECKING:
    import pandas
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

log = logging.getLogger("kelvora")


def _join(*parts):
    return "\n".join(p for p in parts if p)


def _deliver_text(console, warning_list, verbose):
    for message in warning_list:
        warnings.warn(message, KelvoraWarning, stacklevel=4)
    if not console:
        return
    if verbose:
        sys.stdout.write(console)
        sys.stdout.flush()
    else:
        log.info("%s", console.rstrip("\n"))


def run_job(prefs: str, matrix, verbose: Optional[bool] = None) -> dict:
    """Runs one job with its summary; the engine's outcome. Raises KelvoraError."""
    outcome = _core.run_job(prefs, matrix, summary=True)
    outcome["console"] = outcome["console"].decode("utf-8", "replace")
    _deliver_text(outcome["console"], outcome["warnings"], verbose)
    if not outcome["ok"]:
        raise KelvoraError(outcome["error"])
    outcome["results"] = {name: read_only(array) for name, array in outcome["results"]}
    return outcome


def job_text(prefs, options, layout=None, verbose=None):
    """The preference text of a job: the raw text, then the keywords (which win)."""
    if prefs is not None and not isinstance(prefs, str):
        raise TypeError(f"prefs must be preference text (str), got {type(prefs).__name__}")
    keywords = entries_text(options)
    if layout is not None:
        given = options.get("matrix_format")
        if given is not None and str(given).strip().upper() != layout:
            raise ValueError(f"matrix_format={given!r} conflicts with the columns picked, "
                             f"which give the layout {layout}")
        if given is None:
            keywords = _join(keywords, f"#MATRIX_FORMAT {layout}")
    if verbose is False:
        keywords = _join(keywords, "#VERBOSE FALSE")
    return _join(prefs, keywords)


class Fit:
    """The results of one kelvora job.

    est, stats, sim, simstats, ldot: the engine's five outputs (read-only arrays).
    params, thresholds, slopes, gof: Bundles of the parameters, thresholds and slopes at the
    cuts on F, and goodness-of-fit statistics. psi_thresholds, psi_slopes: Bundles of the
    thresholds and slopes dpsi/dx at the levels of psi (psi_cuts=, guess and lapse rates
    included: 0.75 is 75% correct), empty without them. fisher, cov: the expected Fisher
    information and the parameter covariance (4 x 4). posterior: the grid posterior (a
    Posterior, with posterior="grid"; else None). seed: the random seed the job ran with.
    console: the
    engine's report. warnings: the engine's warnings. results: every named result.
    cuts, conf, psi_cuts: the levels of F, the confidence levels and the levels of psi of the
    job. data, prefs: the R x 3
    matrix and the preference text the engine was given. x_name, correct_name: the columns
    of a data frame the data came from (None for a matrix), which label the figures.
    """

    def __init__(self, data, outcome, plan, x_name: Optional[str] = None,
                 correct_name: Optional[str] = None):
        self.x_name = x_name
        self.correct_name = correct_name
        self.prefs = outcome["prefs"]
        self.data = None if data is None else read_only(data)
        self.results = results = outcome["results"]
        self.console = outcome["console"]
        self.warnings = list(outcome["warnings"])
        self._summary = outcome["summary"]
        for name in OUTPUTS:
            setattr(self, name, results.get(name))
        for attribute, members in plan.bundles.items():
            values = {member: results.get(name) for member, name in members.items()}
            setattr(self, attribute, Bundle(attribute, values))
        self.fisher = results.get(plan.singles["fisher"])
        self.cov = results.get(plan.singles["cov"])
        self.posterior = make_posterior(results, plan.singles)
        seed = results.get(plan.singles["seed"])
        self.seed = None if seed is None or seed.size != 1 else int(seed.reshape(-1)[0])
        ok, cuts, conf, psi_cuts = _core.job_levels(self.prefs)
        self.cuts, self.conf, self.psi_cuts = \
            (tuple(cuts), tuple(conf), tuple(psi_cuts)) if ok else ((), (), ())

    @property
    def shape(self) -> Optional[str]:
        """The name of the fitted shape, as the engine gives it."""
        from ._plot import fitted_curve
        if self.est is None or self.est.size != 4:
            return None
        return fitted_curve(self, [])[0]

    def summary(self) -> str:
        """The engine's readable summary: the model, the parameters, thresholds and slopes
        with their percentile and BCa limits, and the goodness of fit."""
        return self._summary

    def __str__(self) -> str:
        return self.summary()

    def __repr__(self) -> str:
        est = "" if self.est is None or self.est.size != 4 else \
            " alpha={:.4g} beta={:.4g} gamma={:.4g} lambda={:.4g}".format(*self.est.reshape(-1))
        runs = 0 if self.sim is None else self.sim.shape[0]
        return f"<kelvora.Fit{est}, {runs} simulations, seed {self.seed}>"

    def _repr_html_(self) -> str:
        return "<pre>" + html.escape(self._summary) + "</pre>"

    def curve(self, x: Union[float, Sequence[float], np.ndarray]) -> np.ndarray:
        """psi at x for the fitted parameters and the job's shape (the engine evaluates it)."""
        from ._plot import fitted_curve
        return fitted_curve(self, x)[1]

    def plot(self, ax: Optional["Axes"] = None, **style: Any) -> "Axes":
        from ._plot import plot_fit
        return plot_fit(self, ax=ax, **style)

    plot.__doc__ = f"""Draws the data, the fitted curve and the thresholds with their limits into
    `ax` (a new figure's axes by default) and returns the axes.

    The data are circles whose area is proportional to the trials of the block. Options:
{STYLE_OPTIONS}
    show_params: write the four parameters in a corner (default: when the axes are new).
    With posterior="grid" the curve has its credible band: the outermost pair of the
    confidence levels, shaded, and the inner pairs as dashed lines.
    Raises KelvoraError for a fit without an estimate or without a data matrix (data given
    as #DATA text), ValueError for logx with a level at or below 0, TypeError for an
    unknown option."""

    def plot_gof(self, fig: Optional["Figure"] = None, *, xlabel: Optional[str] = None,
                 logx: bool = False, bins: int = 40) -> "Figure":
        """The goodness of fit in three panels of `fig` (a new figure by default): each
        block's deviance residual against x and against the fitted psi (marker areas
        proportional to trials; r_kd and r_pd above them), and the deviance of every
        simulated data set as a histogram of `bins` bins with the observed D marked and its
        cumulative probability among the simulations. xlabel and logx as for plot()."""
        from ._plot import plot_gof
        return plot_gof(self, fig, xlabel=xlabel, logx=logx, bins=bins)

    def plot_posterior(self, fig: Optional["Figure"] = None) -> "Figure":
        """The marginal posterior of every free parameter (posterior="grid"), one panel each
        in `fig` (a new figure by default), with the median and the credible limits at the
        confidence levels marked. Raises KelvoraError for a fit without a grid posterior."""
        from ._plot import plot_posterior
        return plot_posterior(self, fig)

    def to_frame(self) -> dict[str, "pandas.DataFrame"]:
        """The tidy tables (params, thresholds, slopes, and with psi_cuts psi_thresholds and
        psi_slopes) of this one fit, as DataFrames."""
        from ._study import fit_tables
        return fit_tables(self)


def fit(data: Any = None, prefs: Optional[str] = None, *, shape: Optional[str] = None,
        n_intervals: Optional[int] = None, runs: Optional[int] = None,
        seed: Optional[int] = None, cuts: Optional[Sequence[float]] = None,
        conf: Optional[Sequence[float]] = None, threads: Optional[int] = None,
        x: Optional[str] = None, correct: Optional[str] = None, trials: Optional[str] = None,
        wrong: Optional[str] = None, verbose: Optional[bool] = None, **options: Any) -> Fit:
    """Fits a psychometric function and bootstraps it; returns a Fit.

    data: an R x 3 array-like (stimulus level, then correct and wrong counts, correct and
    trial counts, or a proportion correct and trials; the layout is guessed unless
    matrix_format= names it), or a DataFrame with columns picked by x=, correct= and
    trials= or wrong= (without either, every row is one trial and correct is 0 or 1).
    prefs: preference text in the engine's format ("#shape Weibull\\n#runs 999"), which may
    hold the data as #DATA. Every other keyword is a preference key (lambda_prior=...,
    fix_lambda=0, gen_params=[...], do_bootstrap_t=True, write_pa_lims="lims", ...);
    keywords win over the same key in prefs. verbose=True prints the engine's report,
    False silences it (#VERBOSE FALSE); by default it goes to logging.getLogger("kelvora").
    Raises KelvoraError with the engine's message, TypeError for an unknown keyword.
    """
    named = {"shape": shape, "n_intervals": n_intervals, "runs": runs, "seed": seed,
             "cuts": cuts, "conf": conf, "threads": threads}
    named.update(options)
    matrix, layout = (None, None) if data is None else as_matrix(data, x, correct, trials, wrong)
    if data is None and any(c is not None for c in (x, correct, trials, wrong)):
        raise TypeError("x=, correct=, trials= and wrong= pick columns of a data frame")
    text = job_text(prefs, named, layout, verbose)
    try:
        plan = OutputPlan(_core.entries(text))
    except ValueError as e:
        raise KelvoraError(str(e)) from None
    text = _join(text, plan.text())
    return Fit(matrix, run_job(text, matrix, verbose), plan, x_name=x, correct_name=correct)


def selftest() -> bool:
    """Runs the engine's self test: True, or KelvoraError with its report."""
    passed, console = _core.selftest()
    if not passed:
        raise KelvoraError("self test failed:\n" + console.decode("utf-8", "replace"))
    return True


def load_job(path: Union[str, "os.PathLike[str]"]) -> str:
    """The preference text of a job file (options and #DATA), read as the engine reads it."""
    ok, text = _core.load_job(str(path))
    if not ok:
        raise KelvoraError(text)
    return text


__all__ = ["fit", "selftest", "load_job", "Fit"]
