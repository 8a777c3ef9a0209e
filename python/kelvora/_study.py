"""kelvora.study: many groups of one table fitted by the study runner; tidy DataFrames."""

from __future__ import annotations

import logging
import os
import warnings
from typing import TYPE_CHECKING, Any, Optional, Sequence, Union

import numpy as np

from . import _core
from ._errors import KelvoraError, KelvoraWarning
from ._options import entries_text
from ._plot import STYLE_OPTIONS
from ._results import BUNDLE_MEMBERS, OUTPUTS

if TYPE_CHECKING:
    import pandas
    from matplotlib.figure import Figure

log = logging.getLogger("kelvora")

TABLES = ("params", "thresholds", "slopes", "fits", "blocks", "comparisons")

# The names under which the study runner's tidy tables look for a job's bundles.
TIDY_NAMES = {"params": "kelvora_params", "thresholds": "kelvora_thresholds",
              "slopes": "kelvora_slopes", "gof": "kelvora_stats"}


def _pandas():
    try:
        import pandas
    except ImportError:
        raise ImportError('tables need pandas: pip install "kelvora[pandas]"') from None
    return pandas


def _frame(columns):
    pd = _pandas()
    data = {}
    for name, kind, values in columns:
        data[name] = np.asarray(values, dtype=float) if kind == "n" else \
            (np.asarray(values, dtype=bool) if kind == "b" else pd.array(values, dtype=object))
    return pd.DataFrame(data, columns=[c[0] for c in columns])


def _text_cell(v):
    if v is None or (isinstance(v, float) and np.isnan(v)):
        return ""
    return str(v)


def _table_columns(frame):
    """A DataFrame as the study runner's columns: numbers, booleans or texts."""
    columns = []
    for name in frame.columns:
        series = frame[name]
        kind = getattr(series.dtype, "kind", "O")
        label = str(name)
        if kind == "b":
            columns.append((label, "b", [bool(v) for v in series]))
        elif kind in "iuf":
            columns.append((label, "n", series.to_numpy(dtype=float, na_value=np.nan)))
        else:
            columns.append((label, "t", [_text_cell(v) for v in series]))
    return columns


def fit_tables(fit) -> dict[str, "pandas.DataFrame"]:
    """params, thresholds and slopes tables of one Fit, by the study runner's tidy code."""
    results = [(name, getattr(fit, name)) for name in OUTPUTS if getattr(fit, name) is not None]
    for attribute, tidy in TIDY_NAMES.items():
        bundle = getattr(fit, attribute)
        for member in BUNDLE_MEMBERS:
            values = getattr(bundle, member)
            if values is not None:
                results.append((f"{tidy}.{member}", values))
    if fit.seed is not None:
        results.append(("kelvora_seed", np.array([[float(fit.seed)]])))
    ok, tables = _core.tidy_job(fit.prefs, fit.data, results)
    if not ok:
        raise KelvoraError(tables)
    return {name: _frame(columns) for name, columns in tables.items()}


class Study:
    """The results of kelvora.study: tidy DataFrames params, thresholds, slopes, fits, blocks
    and comparisons (None without simulations), the study's seed, and per group its key,
    whether it was fitted, the engine's message when not, and the job's preference text.
    x, correct: the columns of stimulus levels and of correct answers (they label figures)."""

    def __init__(self, result, by, x: str = "x", correct: str = "correct"):
        self.x = x
        self.correct = correct
        for name in TABLES:
            setattr(self, name, _frame(result[name]))
        if not result["has_comparisons"]:
            self.comparisons = None
        self.seed = result["seed"]
        self.seed_given = result["seed_given"]
        self.by = tuple(by)
        self.groups = [dict(key=tuple(key), ok=ok, error=error, prefs=prefs, warnings=list(w))
                       for key, ok, error, prefs, w in result["groups"]]

    @property
    def failed(self) -> list[dict]:
        """The groups that could not be fitted."""
        return [g for g in self.groups if not g["ok"]]

    def __repr__(self) -> str:
        return (f"<kelvora.Study {len(self.groups)} groups by {', '.join(self.by) or '(none)'}, "
                f"{len(self.failed)} failed, seed {self.seed}>")

    def plot(self, colour: Optional[str] = None, color: Optional[str] = None,
             **style: Any) -> "Figure":
        from ._study_plot import plot_study
        return plot_study(self, colour=colour or color, **style)

    plot.__doc__ = f"""The figure of the study, returned as a matplotlib Figure: one panel per
    group, or with colour= (or color=) one grouping column told apart by colour and one panel
    per value of the others. Options:
{STYLE_OPTIONS}
    figsize: the figure's size in inches (default: 4.2 x 3.4 a panel).
    The curves of color=, label=, data_color= and limits_color= are those of the groups:
    Study.plot does not take them. Raises ValueError for a colour that is not a grouping
    column, TypeError for an unknown option."""


def _names(value, what) -> tuple[str, ...]:
    if value is None:
        return ()
    if isinstance(value, str):
        return (value,)
    names = tuple(value)
    if not all(isinstance(n, str) for n in names):
        raise TypeError(f"{what} must be a column name or a sequence of column names")
    return names


def study(frame_or_path: Union["pandas.DataFrame", str, "os.PathLike[str]"], *, x: str,
          correct: str, trials: Optional[str] = None, wrong: Optional[str] = None,
          by: Union[str, Sequence[str]] = (), prefs: Optional[str] = None,
          jobs: Optional[int] = None, shape: Optional[str] = None,
          n_intervals: Optional[int] = None, runs: Optional[int] = None,
          seed: Optional[int] = None, cuts: Optional[Sequence[float]] = None,
          conf: Optional[Sequence[float]] = None, threads: Optional[int] = None,
          **options: Any) -> Study:
    """Fits every group of a table of trials or blocks; returns a Study.

    frame_or_path: a DataFrame, or the path of a CSV file (tab-separated for .tsv). x, correct:
    the columns of stimulus levels and of 1/0 per trial (or the number correct with trials=
    or wrong=). by: the grouping columns. prefs and the keywords are the job's options, as
    for kelvora.fit. jobs: groups fitted at once (default: one per core).
    Each group is one INFO record on logging.getLogger("kelvora"): its key, blocks, trials
    and seed, and whether it was fitted; its warnings and failure are KelvoraWarnings.
    """
    by = _names(by, "by")
    for role, name in (("x", x), ("correct", correct), ("trials", trials), ("wrong", wrong)):
        if name is not None and not isinstance(name, str):
            raise TypeError(f"{role} must be a column name")
    if trials is not None and wrong is not None:
        raise TypeError("give trials= or wrong=, not both")
    if prefs is not None and not isinstance(prefs, str):
        raise TypeError(f"prefs must be preference text (str), got {type(prefs).__name__}")
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 1):
        raise ValueError("jobs must be a whole number of groups, at least 1")
    named = {"shape": shape, "n_intervals": n_intervals, "runs": runs, "seed": seed,
             "cuts": cuts, "conf": conf, "threads": threads}
    named.update(options)
    text = "\n".join(t for t in (prefs, entries_text(named)) if t)
    if isinstance(frame_or_path, (str, os.PathLike)):
        table, source = os.fspath(frame_or_path), ""
    elif hasattr(frame_or_path, "columns"):
        table, source = _table_columns(frame_or_path), "data frame"
    else:
        raise TypeError("study needs a DataFrame or the path of a table file, got "
                        f"{type(frame_or_path).__name__}")
    settings = _core.study_options(x, correct, trials or "", wrong or "", list(by), text,
                                   jobs or 0)
    ok, error, result = _core.run_study(table, source, settings)
    if not ok:
        raise KelvoraError(error)
    out = Study(result, by, x, correct)
    fits = out.fits
    # The engine's warnings and the failures of each group, named by the group's key.
    for index, group in enumerate(out.groups):
        name = ", ".join(f"{k}={v}" for k, v in zip(by, group["key"]))
        row = fits.iloc[index]
        log.info("%s: %d blocks, %d trials, seed %d: %s", name or "all rows", int(row.blocks),
                 int(row.trials), int(row.seed), "fitted" if group["ok"] else "not fitted")
        for message in group["warnings"] + ([] if group["ok"] else [group["error"]]):
            warnings.warn(f"{name + ': ' if name else ''}{message}", KelvoraWarning,
                          stacklevel=2)
    return out
