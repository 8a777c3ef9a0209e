"""Figures of fits (matplotlib): the data, the fitted curve, thresholds and their limits."""

import numpy as np

from . import _core
from ._errors import KelvoraError


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError('plotting needs matplotlib: pip install "kelvora[plot]"') from None
    return plt


def fitted_curve(fit, x):
    """(shape name, psi at x) for the fit's estimate, evaluated by the engine."""
    est = fit.est
    if est is None or est.size != 4:
        raise KelvoraError("the fit has no estimate to draw (0 rows: see #compute_params)")
    ok, shape, psi = _core.curve(fit.prefs, [float(v) for v in est.reshape(-1)],
                                 [float(v) for v in np.asarray(x, dtype=float).reshape(-1)])
    if not ok:
        raise KelvoraError(shape)
    return shape, psi


def _layout(fit):
    for name, value in reversed(_core.entries(fit.prefs)):
        if name == "MATRIX_FORMAT":
            return value.strip().upper()
    return None


def observed(fit):
    """(x, proportion correct, trials) per block of the fit's data matrix."""
    data = fit.data
    if data is None:
        raise KelvoraError("the fit has no data matrix to draw (the data came as #DATA text)")
    x, y, z = data[:, 0], data[:, 1], data[:, 2]
    layout = _layout(fit)
    if layout is None:  # for display only: the layout the numbers suggest
        layout = "XYN" if np.any(y != np.round(y)) else ("XRN" if np.all(y <= z) else "XRW")
    if layout == "XYN":
        p = y / 100.0 if np.any(y > 1) else y
        return x, p, z
    n = z if layout == "XRN" else y + z
    with np.errstate(invalid="ignore", divide="ignore"):
        return x, y / n, n


def _limits(fit):
    bundle = fit.thresholds
    for member in ("lims", "quant"):
        m = getattr(bundle, member)
        if m is not None and m.shape[0] >= 2:
            return m, "BCa" if member == "lims" else "percentile"
    return None, None


def plot_fit(fit, ax=None, color="C0", label=None, data_color=None, limits_color=None,
             marker_scale=1.0, show_thresholds=True, legend=True, show_params=None):
    """Draws the fit into `ax` (a new figure's axes by default) and returns the axes.

    The data as circles whose area is proportional to the trials of the block, the fitted
    curve, each threshold as a diamond on the curve with its outer confidence interval as a
    thin bar with caps and the inner ones as thick bars (BCa limits when the job has them,
    else percentile limits). show_params (default: when the axes are new) writes the four
    parameters in a corner."""
    plt = _pyplot()
    new_axes = ax is None
    if new_axes:
        _, ax = plt.subplots(figsize=(7, 4.8))
    x, p, n = observed(fit)
    est = fit.thresholds.est
    thresholds = np.array([]) if est is None or est.shape[0] == 0 else est[0]
    limits, kind = _limits(fit)
    ends = np.concatenate([x, thresholds, [] if limits is None else limits.reshape(-1)])
    ends = ends[np.isfinite(ends)]
    lo, hi = ends.min(), ends.max()
    span = max(hi - lo, np.spacing(hi))
    shape, _ = fitted_curve(fit, [x[0]])
    left = lo - 0.06 * span
    if shape == "Weibull":
        left = max(left, 0.0)
    xx = np.linspace(left, hi + 0.06 * span, 400)
    _, yy = fitted_curve(fit, xx)
    ax.plot(xx, yy, "-", color=color, lw=2, label=label or f"{shape} fit")
    sizes = 120.0 * marker_scale * n / np.nanmax(n)  # marker area proportional to trials
    ax.scatter(x, p, s=sizes, color=data_color or color, edgecolor="white", zorder=3,
               alpha=0.85)
    if show_thresholds and thresholds.size:
        _, level = fitted_curve(fit, thresholds)
        lc = limits_color or color
        if limits is not None:
            rows = limits.shape[0]
            for k in range(rows // 2):  # outer pair thin with caps, inner pairs thick
                a, b = limits[k], limits[rows - 1 - k]
                good = np.isfinite(a) & np.isfinite(b) & np.isfinite(level)
                if k == 0:
                    ax.errorbar((a[good] + b[good]) / 2, level[good], xerr=(b[good] - a[good]) / 2,
                                fmt="none", ecolor=lc, elinewidth=1.2, capsize=4)
                else:
                    ax.hlines(level[good], a[good], b[good], colors=lc, lw=4, alpha=0.8)
        good = np.isfinite(thresholds) & np.isfinite(level)
        ax.plot(thresholds[good], level[good], "d", color=lc, mec="white", ms=9, zorder=4)
    ax.set_xlabel("stimulus level x")
    ax.set_ylabel("proportion correct")
    rising = yy[-1] >= yy[0]
    if show_params if show_params is not None else new_axes:
        names = ("alpha", "beta", "gamma", "lambda")
        text = "\n".join(f"{n} = {v:.4g}" for n, v in zip(names, fit.est.reshape(-1)))
        ax.text(0.03 if rising else 0.97, 0.95, text, transform=ax.transAxes, va="top",
                ha="left" if rising else "right", fontsize=10)
    if legend:
        ax.legend(loc="lower right" if rising else "lower left", fontsize=9)
    if kind:
        ax.set_title(f"thresholds with {kind} limits at "
                     + ", ".join(f"{100 * c:g}%" for c in fit.conf), fontsize=9)
    return ax
