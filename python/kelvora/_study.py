"""kelvora.study: many groups of one table fitted by the study runner; tidy DataFrames."""

from __future__ import annotations

import logging
import os
import warnings
from collections.abc import Mapping
from typing import TYPE_CHECKING, Any, Optional, Sequence, Union

import numpy as np

from . import _core
from ._cluster import study_on_executor
from ._errors import KelvoraError, KelvoraWarning
from ._options import entries_text
from ._plot import STYLE_OPTIONS
from ._results import BUNDLE_MEMBERS, OUTPUTS

if TYPE_CHECKING:
    import pandas
    from matplotlib.figure import Figure

log = logging.getLogger("kelvora")

TABLES = ("params", "thresholds", "slopes", "fits", "blocks", "comparisons")
PSI_TABLES = ("psi_thresholds", "psi_slopes")  # only with psi_cuts

# The names under which the study runner's tidy tables look for a job's bundles.
TIDY_NAMES = {"params": "kelvora_params", "thresholds": "kelvora_thresholds",
              "slopes": "kelvora_slopes", "gof": "kelvora_stats",
              "psi_thresholds": "kelvora_psi_thresholds", "psi_slopes": "kelvora_psi_slopes"}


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
        if kind == "n":
            data[name] = np.asarray(values, dtype=float)
        elif kind == "i":  # counts and seeds
            data[name] = np.asarray(values, dtype=np.int64)
        elif kind == "b":
            data[name] = np.asarray(values, dtype=bool)
        else:
            data[name] = pd.array(values, dtype=object)
    return pd.DataFrame(data, columns=[c[0] for c in columns])


def _texts(series):
    """A column's cells as texts; a missing one (None, NaN, NaT, pd.NA) as "", which the
    runner refuses where it needs a value."""
    missing = series.isna().to_numpy()
    return ["" if gone else str(v) for v, gone in zip(series, missing)]


def _check_text(texts, where):
    """Texts go to the runner as UTF-8; a str that cannot be (a lone surrogate, as a file name
    read with errors="surrogateescape" holds) is named here, with its place: where(i) of the
    i-th text."""
    try:
        "".join(texts).encode("utf-8")
        return
    except UnicodeEncodeError:
        pass
    for i, text in enumerate(texts):
        try:
            text.encode("utf-8")
        except UnicodeEncodeError as e:
            raise KelvoraError(
                f"data frame: {where(i)} is not valid text ({text!r} holds the lone surrogate "
                f"U+{ord(text[e.start]):04X} at position {e.start + 1})") from None


def _datetime_texts(series):
    """Dates as a CSV file holds them ("2020-03-01"; with times "2020-03-01 12:30:00"), so that
    a table gives the same groups and seeds as its file; NaT is missing."""
    dates_only = series.dt.tz is None and bool((series.dt.normalize() == series).all())
    missing = series.isna().to_numpy()
    return ["" if gone else (v.strftime("%Y-%m-%d") if dates_only else str(v))
            for v, gone in zip(series, missing)]


def _key_restorer(series):
    """How the texts of a grouping column become values of its own type again in the results:
    a function of a list of texts giving a Series, or None where the texts are what the column
    held."""
    import datetime
    pd = _pandas()
    if isinstance(series.dtype, pd.CategoricalDtype):
        # The runner had str() of each category; the categories and their order come back.
        categories = series.cat.categories
        by_text = {str(c): c for c in categories}
        return lambda texts: pd.Series(pd.Categorical([by_text[t] for t in texts],
                                                      categories=categories,
                                                      ordered=series.cat.ordered))
    kind = series.dtype.kind
    if kind == "b":
        return lambda texts: pd.Series([t == "true" for t in texts], dtype=series.dtype)
    if kind in "iu":
        return lambda texts: pd.Series([int(t) for t in texts], dtype=series.dtype)
    if kind == "f":
        return lambda texts: pd.Series([float(t) for t in texts], dtype=series.dtype)
    if kind == "M":
        tz = series.dt.tz
        if tz is None:
            return lambda texts: pd.to_datetime(pd.Series(texts)).astype(series.dtype)
        return lambda texts: pd.to_datetime(pd.Series(texts), utc=True).dt.tz_convert(tz)
    cells = series.dropna().tolist()
    for kind in (datetime.datetime, datetime.date):
        if cells and all(type(v) is kind for v in cells):
            return lambda texts, kind=kind: pd.Series([kind.fromisoformat(t) for t in texts],
                                                      dtype=object)
    return None


def _table_columns(frame):
    """A DataFrame as the study runner's columns (numbers, booleans or texts), taken by
    position: a name given twice reaches the runner twice, which names it as the command-line
    program does."""
    columns = []
    for j, name in enumerate(frame.columns):
        series = frame.iloc[:, j]
        kind = getattr(series.dtype, "kind", "O")
        label = str(name)
        _check_text([label], lambda i: f"the name of column {j + 1}")
        if kind == "b":
            columns.append((label, "b", [bool(v) for v in series]))
        elif kind in "iuf":
            columns.append((label, "n", series.to_numpy(dtype=float, na_value=np.nan)))
        else:
            texts = _datetime_texts(series) if kind == "M" else _texts(series)
            _check_text(texts, lambda i: f'row {i + 1}, column "{label}"')
            columns.append((label, "t", texts))
    return columns


def _key_levels(frame, by):
    """For each grouping column, the texts of a Categorical's categories in their order (the
    groups follow them), or [] for a column without."""
    pd = _pandas()
    levels = []
    for name in by:
        matches = [j for j, c in enumerate(frame.columns) if str(c) == name]
        series = frame.iloc[:, matches[0]] if len(matches) == 1 else None
        is_categorical = series is not None and isinstance(series.dtype, pd.CategoricalDtype)
        levels.append([str(c) for c in series.cat.categories] if is_categorical else [])
    return levels


def _key_restorers(frame, by):
    """The restorer of each grouping column that has one, by name."""
    restorers = {}
    for name in by:
        matches = [j for j, c in enumerate(frame.columns) if str(c) == name]
        restore = _key_restorer(frame.iloc[:, matches[0]]) if len(matches) == 1 else None
        if restore is not None:
            restorers[name] = restore
    return restorers


def _restore_keys(table, restorers, suffixes=("",)):
    """The grouping columns of a result table (with `suffixes`: "_1" and "_2" for the
    comparisons) in the types of the input's columns."""
    for name, restore in restorers.items():
        for suffix in suffixes:
            column = name + suffix
            if column in table.columns and len(table):
                table[column] = restore(table[column].tolist()).set_axis(table.index)
    return table


def fit_tables(fit) -> dict[str, "pandas.DataFrame"]:
    """params, thresholds and slopes tables of one Fit (and with psi_cuts psi_thresholds and
    psi_slopes), by the study runner's tidy code."""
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
    return {name: _frame(columns) for name, columns in tables.items()
            if fit.psi_cuts or name not in PSI_TABLES}


class Study:
    """The results of kelvora.study: tidy DataFrames params, thresholds, slopes, fits, blocks
    and comparisons (None without simulations), with psi_cuts= psi_thresholds and psi_slopes
    (the thresholds and slopes at levels of psi, guess and lapse rates included; None
    without), the study's seed, and per group its key,
    whether it was fitted, the engine's message when not, and the job's preference text.
    x, correct: the columns of stimulus levels and of correct answers (they label figures).
    Grouping columns keep the input's types (int, float, bool, str, dates and times, and a
    Categorical with its categories); groups (and so the rows of every table, the
    comparisons, panels and colours) follow a Categorical's categories, else the order of
    their first rows. Counts (blocks, trials, correct) and seeds are integers."""

    def __init__(self, result, by, x: str = "x", correct: str = "correct", restorers=None,
                 conditions=()):
        self.x = x
        self.correct = correct
        self._restorers = restorers or {}
        for name in TABLES[:-1]:
            setattr(self, name, _restore_keys(_frame(result[name]), self._restorers))
        self.psi_cuts = tuple(result["psi_cuts"])
        for name in PSI_TABLES:
            setattr(self, name, _restore_keys(_frame(result[name]), self._restorers)
                    if self.psi_cuts else None)
        self._handle = result["handle"] if result["has_comparisons"] else None
        self._comparisons = None
        self.seed = result["seed"]
        self.seed_given = result["seed_given"]
        self._summary = result["summary"]
        self.by = tuple(by)
        # With conditions: the conditions' columns (the last of by), and the joint tables.
        self.conditions = tuple(conditions)
        self.models = self.model_comparisons = self.coefficients = None
        if result.get("joint"):
            for name in ("models", "model_comparisons", "coefficients"):
                setattr(self, name, _restore_keys(_frame(result[name]), self._restorers))
        self.groups = [dict(key=self._key(key), ok=ok, error=error, prefs=prefs,
                            warnings=list(w))
                       for key, ok, error, prefs, w in result["groups"]]

    def _key(self, texts):
        return tuple(self._restorers[name]([text]).iloc[0] if name in self._restorers else text
                     for name, text in zip(self.by, texts))

    @property
    def comparisons(self) -> Optional["pandas.DataFrame"]:
        """The differences between groups (None without simulations). The table grows with
        the square of the groups, so it is made from the groups' runs when first read (they
        are kept until then)."""
        if self._handle is not None:
            self._comparisons = _restore_keys(_frame(self._handle.comparisons()),
                                              self._restorers, ("_1", "_2"))
            self._handle = None  # the groups' runs are no longer needed
        return self._comparisons

    @property
    def failed(self) -> list[dict]:
        """The groups that could not be fitted."""
        return [g for g in self.groups if not g["ok"]]

    def summary(self) -> str:
        """The readable summary of the study (the text of `kelvora study --summary`): the
        groups, the thresholds with their outermost limits, the differences of the thresholds,
        the estimates on a bound of their prior, the groups that could not be fitted and the
        reasons of NaN limits."""
        return self._summary

    def __str__(self) -> str:
        return self._summary

    def _repr_html_(self) -> str:
        import html
        return "<pre>" + html.escape(self._summary) + "</pre>"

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


def _matrix_text(rows) -> str:
    return "[" + "; ".join(" ".join(repr(float(v)) for v in row) for row in rows) + "]"


def model_text(model) -> str:
    """The text of a joint model given as a mapping of parameters to entries (or as text)."""
    if model is None:
        return ""
    if isinstance(model, str):
        return model
    if not isinstance(model, Mapping):
        raise TypeError("a model is a mapping of parameters to entries, or its text, got "
                        f"{type(model).__name__}")
    entries = []
    for name, value in model.items():
        if not isinstance(name, str):
            raise TypeError(f"a model's parameters are named by text, got {name!r}")
        if isinstance(value, str):
            value = value.strip()
            entries.append(f"{name}{value}" if value.startswith("~") else f"{name}={value}")
        elif isinstance(value, bool):
            raise TypeError(f"{name}: {value!r} is no entry of a model")
        elif isinstance(value, (int, float)):
            entries.append(f"{name}=fixed({float(value)!r})")
        elif isinstance(value, Mapping):
            entries.append(f"{name}=fixed(" + ", ".join(
                f"{label}={float(v)!r}" for label, v in value.items()) + ")")
        elif hasattr(value, "__len__"):
            rows = [list(row) for row in value]
            entries.append(f"{name}={_matrix_text(rows)}")
        else:
            raise TypeError(f"{name}: {value!r} is no entry of a model")
    return ",".join(entries)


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
          by: Union[str, Sequence[str]] = (), compare_within: Union[str, Sequence[str]] = (),
          prefs: Optional[str] = None, jobs: Optional[int] = None, shape: Optional[str] = None,
          n_intervals: Optional[int] = None, runs: Optional[int] = None,
          seed: Optional[int] = None, cuts: Optional[Sequence[float]] = None,
          conf: Optional[Sequence[float]] = None, threads: Optional[int] = None,
          conditions: Union[str, Sequence[str]] = (),
          model: Optional[Union[str, Mapping[str, Any]]] = None,
          compare: Optional[Union[str, Mapping[str, Any], Sequence[Any]]] = None,
          executor: Any = None, chunk_size: Optional[int] = None, progress: bool = True,
          **options: Any) -> Study:
    """Fits every group of a table of trials or blocks; returns a Study.

    frame_or_path: a DataFrame, or the path of a CSV file (tab-separated for .tsv). x, correct:
    the columns of stimulus levels and of 1/0 per trial (or the number correct with trials=
    or wrong=). by: the grouping columns. compare_within: grouping columns on which compared
    groups must agree (compare_within="subject": each subject's conditions, no two subjects).
    prefs and the keywords are the job's options, as for kelvora.fit. jobs: groups fitted at
    once (default: one per core; with an executor, in each chunk, default 1). Ctrl-C stops the
    study (KeyboardInterrupt).
    executor: a concurrent.futures.Executor (a ProcessPoolExecutor, a dask.distributed
    Client's get_executor()) or a dask.distributed Client: the groups (with conditions, the
    units) run there in chunks of chunk_size (default: about 64 chunks of 1 to 16), and the
    results are the same bits as without it. The workers need only kelvora installed. A chunk
    that fails is run once more; if it fails again, its groups are reported as failed with the
    reason. progress: a tqdm bar over the chunks where tqdm is installed, else one INFO record
    per chunk on the "kelvora" logger.
    conditions: columns whose levels are fitted jointly within each group of by (docs/joint.md),
    under model: {"lambda": "shared", "beta": "shared"}, each value "free", "shared",
    "fixed", a number or {condition: number} (fixed), a model matrix (rows of numbers, one
    column per condition) or "~ column" (a linear model over a numeric column); or the same as
    text, "lambda=shared,beta=shared". compare: a model (or a list of them) given as its
    differences from model, each tested against it by likelihood ratio: the Study's
    models, model_comparisons and coefficients.
    Each group is one INFO record on logging.getLogger("kelvora"): its key, blocks, trials
    and seed, and whether it was fitted; its warnings and failure are KelvoraWarnings.
    """
    by = _names(by, "by")
    within = _names(compare_within, "compare_within")
    joint = _names(conditions, "conditions")
    if not joint and (model is not None or compare is not None):
        raise TypeError("model= and compare= need conditions=")
    compared = [] if compare is None else (
        list(compare) if isinstance(compare, (list, tuple)) else [compare])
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
    restorers, levels = {}, []
    if isinstance(frame_or_path, (str, os.PathLike)):
        table, source = os.fspath(frame_or_path), ""
    elif hasattr(frame_or_path, "columns"):
        table, source = _table_columns(frame_or_path), "data frame"
        restorers = _key_restorers(frame_or_path, by + joint)
        levels = _key_levels(frame_or_path, by)
    else:
        raise TypeError("study needs a DataFrame or the path of a table file, got "
                        f"{type(frame_or_path).__name__}")
    settings = _core.study_options(x, correct, trials or "", wrong or "", list(by), list(within),
                                   levels, text, jobs or 0)
    if joint:
        settings = _core.joint_options(settings, list(joint), model_text(model),
                                       [model_text(c) for c in compared])
    if executor is None:
        ok, error, result = _core.run_study(table, source, settings)
    else:
        ok, error, result = study_on_executor(table, source, settings, executor, chunk_size,
                                              jobs or 1, progress)
    if not ok:
        raise KelvoraError(error)
    out = Study(result, by + joint, x, correct, restorers, conditions=joint)
    fits = out.fits
    # The engine's warnings and the failures of each group, named by the group's key.
    for index, (group, (key, *_)) in enumerate(zip(out.groups, result["groups"])):
        name = ", ".join(f"{k}={v}" for k, v in zip(by, key))
        row = fits.iloc[index]
        log.info("%s: %d blocks, %d trials, seed %d: %s", name or "all rows", int(row.blocks),
                 int(row.trials), int(row.seed), "fitted" if group["ok"] else "not fitted")
        for message in group["warnings"] + ([] if group["ok"] else [group["error"]]):
            warnings.warn(f"{name + ': ' if name else ''}{message}", KelvoraWarning,
                          stacklevel=2)
    return out
