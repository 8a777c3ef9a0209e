"""Data in the shapes users hold them (arrays, DataFrames) to the engine's R x 3 matrix."""

import numpy as np


def _is_frame(data):
    return hasattr(data, "columns") and hasattr(data, "iloc")


def _numeric_column(frame, name, role):
    if name not in frame.columns:
        raise ValueError(f"{role}={name!r}: the data frame has no column {name!r}")
    column = frame[name]
    kind = getattr(column.dtype, "kind", "O")
    if kind == "b":
        return column.to_numpy(dtype=float)
    if kind not in "iuf":
        raise TypeError(f"{role}={name!r}: column {name!r} is not numeric (dtype {column.dtype})")
    return column.to_numpy(dtype=float, na_value=np.nan)


def _trial_level(levels, correct):
    """Rows of one trial each, counted into one block per stimulus level; the blocks in the
    order of their first rows, as the study runner pools them."""
    bad = ~np.isin(correct, (0.0, 1.0))
    if bad.any():
        raise ValueError(
            "correct: without trials= or wrong= every row is one trial, so correct must be "
            f"0 or 1 (row {int(np.argmax(bad))} holds {correct[bad][0]!r})")
    if np.isnan(levels).any():
        raise ValueError(f"x: row {int(np.argmax(np.isnan(levels)))} has no stimulus level (NaN)")
    sorted_x, first, index = np.unique(levels, return_index=True, return_inverse=True)
    right = np.bincount(index, weights=correct, minlength=len(sorted_x))
    trials = np.bincount(index, minlength=len(sorted_x)).astype(float)
    order = np.argsort(first, kind="stable")
    return np.column_stack([sorted_x, right, trials])[order], "XRN"


def from_frame(frame, x, correct, trials=None, wrong=None):
    """(R x 3 matrix, layout) from the columns of a DataFrame."""
    if correct is None:
        raise TypeError("a data frame with x= needs correct= as well")
    if trials is not None and wrong is not None:
        raise TypeError("give trials= or wrong=, not both")
    levels = _numeric_column(frame, x, "x")
    right = _numeric_column(frame, correct, "correct")
    if trials is not None:
        return np.column_stack([levels, right, _numeric_column(frame, trials, "trials")]), "XRN"
    if wrong is not None:
        return np.column_stack([levels, right, _numeric_column(frame, wrong, "wrong")]), "XRW"
    return _trial_level(levels, right)


def as_matrix(data, x=None, correct=None, trials=None, wrong=None):
    """(R x 3 float64 matrix, layout or None when the engine is to guess it)."""
    columns_named = any(c is not None for c in (x, correct, trials, wrong))
    if _is_frame(data) and columns_named:
        if x is None:
            raise TypeError("columns of a data frame are picked with x= and correct=")
        return from_frame(data, x, correct, trials, wrong)
    if columns_named:
        raise TypeError("x=, correct=, trials= and wrong= pick columns of a data frame")
    if _is_frame(data):
        for name in data.columns:
            kind = getattr(data[name].dtype, "kind", "O")
            if kind not in "biuf":
                raise TypeError(f"data: column {name!r} is not numeric (dtype {data[name].dtype})")
        data = data.to_numpy(dtype=float, na_value=np.nan)
    try:
        matrix = np.asarray(data)
    except Exception as e:  # ragged lists and the like
        raise ValueError(f"data must be an R x 3 array of numbers: {e}") from None
    if matrix.dtype.kind not in "biuf":
        raise TypeError(f"data must be an R x 3 array of numbers, got dtype {matrix.dtype}")
    if matrix.ndim != 2 or matrix.shape[1] != 3:
        raise ValueError(
            "data must be an R x 3 array (stimulus level, then two counts or a proportion "
            f"per row), got shape {matrix.shape}")
    return np.array(matrix, dtype=np.float64), None
