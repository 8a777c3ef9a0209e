"""Keyword arguments to preference text: one keyword, one entry `#KEY value`."""

import math
import numbers

import numpy as np

from . import _core

# Named parameters of fit() and study() and the keys they stand for.
NAMED_KEYS = {
    "shape": "SHAPE",
    "n_intervals": "N_INTERVALS",
    "runs": "RUNS",
    "seed": "RANDOM_SEED",
    "cuts": "CUTS",
    "conf": "CONF",
    "threads": "THREADS",
}


def _number(value):
    if isinstance(value, (bool, np.bool_)):
        return "TRUE" if value else "FALSE"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    v = float(value)
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    return repr(v)  # the shortest text that reads back as the same double


def format_value(keyword, value):
    """The text of one entry's value, as the engine reads it."""
    if isinstance(value, str):
        if "\n" in value or "\r" in value:
            raise ValueError(f"option {keyword}: a value cannot hold a line break")
        return value
    if isinstance(value, (bool, np.bool_, numbers.Number)):
        return _number(value)
    try:
        array = np.asarray(value)
    except Exception:
        array = None
    if array is None or array.dtype == object or array.dtype.kind not in "biuf":
        raise TypeError(
            f"option {keyword}: expected a number, a string, a boolean or a sequence of "
            f"numbers, got {type(value).__name__}")
    if array.ndim > 2:
        raise ValueError(f"option {keyword}: a sequence of at most two dimensions is expected")
    if array.ndim < 2:
        return " ".join(_number(v) for v in array.reshape(-1).tolist())
    # A matrix: one row per line, as in a job file.
    return "\n".join(" ".join(_number(v) for v in row) for row in array.tolist())


def option_key(keyword):
    """The preference key of a keyword argument; TypeError when there is none."""
    key = NAMED_KEYS.get(keyword, keyword.upper())
    if not _core.is_option_key(key):
        raise TypeError(f"unknown option {keyword!r}: kelvora has no preference key {key}")
    return key


def entries_text(options):
    """Preference text for a dict of keyword arguments (None values are left out)."""
    lines = []
    seen = {}
    for keyword, value in options.items():
        if value is None:
            continue
        key = option_key(keyword)
        if key in seen:
            raise TypeError(f"options {seen[key]!r} and {keyword!r} both set #{key}")
        seen[key] = keyword
        lines.append(f"#{key} {format_value(keyword, value)}")
    return "\n".join(lines)
