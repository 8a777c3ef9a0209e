"""Figures of fits (matplotlib): the data, the fitted curve, thresholds and their limits, and
the goodness of fit."""

from __future__ import annotations

from typing import TYPE_CHECKING, Optional, Sequence

import numpy as np

from . import _core
from ._errors import KelvoraError

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

# What every figure of a fit or a study takes; the docstrings of Fit.plot and Study.plot
# list them from here.
STYLE_OPTIONS = """\
    color: the colour of the curve, the data and the limits (default "C0"; one fit only).
    label: the legend entry of the curve (default "<shape> fit"; one fit only).
    data_color, limits_color: colours of the data and of the thresholds' limits (default:
        color; one fit only).
    marker_scale: a factor on the markers' areas (default 1). A marker's area is
        proportional to the trials of its block, on one scale for every panel.
    show_thresholds: draw each threshold as a diamond on the curve, with its outer
        confidence interval as a thin bar with caps and the inner ones as thick bars, on top
        of everything else (BCa limits where the job has them, else percentile limits).
    show_psi_thresholds: draw the thresholds on psi (psi_cuts=) likewise, as squares at their
        levels of psi; where there are any, the legend names both kinds ("thresholds at
        F = ..." and "thresholds at psi = ...").
    legend: draw the legend of the curves and of the marker sizes (default True).
    size_legend: the trials the size legend shows (default: about three round numbers over
        the blocks' range); () leaves it out.
    xlabel, ylabel: the axis labels. By default the name of the x column ("stimulus level
        x" for a matrix), and "proportion correct" for a forced-choice task
        (n_intervals > 1) or "proportion of <correct column>" for a yes/no task.
    logx: a logarithmic x axis (every stimulus level must be above 0).
The curve is drawn over the data's range with a margin of 4% of it on either side (never
below 0 when no level is)."""

NAMES = ("alpha", "beta", "gamma", "lambda")
CURVE_MARGIN = 0.04  # of the data's range, on either side
MARKER_AREA = 120.0  # points^2 of a block with the most trials in the figure


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError('plotting needs matplotlib: pip install "kelvora[plot]"') from None
    return plt


def psi_of(prefs: str, params: Sequence[float], x) -> tuple[str, np.ndarray]:
    """(shape name, psi at x) for the parameters and the job's shape, by the engine."""
    ok, shape, psi = _core.curve(prefs, [float(v) for v in params],
                                 [float(v) for v in np.asarray(x, dtype=float).reshape(-1)])
    if not ok:
        raise KelvoraError(shape)
    return shape, psi


def fitted_curve(fit, x) -> tuple[str, np.ndarray]:
    """(shape name, psi at x) for the fit's estimate, evaluated by the engine."""
    est = fit.est
    if est is None or est.size != 4:
        raise KelvoraError("the fit has no estimate to draw (0 rows: see #compute_params)")
    return psi_of(fit.prefs, est.reshape(-1), x)


def last_entry(prefs: str, key: str) -> Optional[str]:
    """The value of the last entry of `key` in a job's text, or None."""
    for name, value in reversed(_core.entries(prefs)):
        if name == key:
            return value.strip()
    return None


def n_intervals(prefs: str) -> int:
    """The job's #n_intervals (the engine's default 2 when it has none)."""
    value = last_entry(prefs, "N_INTERVALS")
    try:
        return int(float(value.split()[0])) if value else 2
    except ValueError:
        return 2


def axis_labels(prefs: str, x_name: Optional[str], correct_name: Optional[str],
                xlabel: Optional[str], ylabel: Optional[str]) -> tuple[str, str]:
    if xlabel is None:
        xlabel = x_name or "stimulus level x"
    if ylabel is None:
        if n_intervals(prefs) != 1:
            ylabel = "proportion correct"
        else:
            ylabel = f"proportion of {correct_name}" if correct_name else "proportion of yes answers"
    return xlabel, ylabel


def observed(fit) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """(x, number correct, trials) per block of the fit's data matrix."""
    data = fit.data
    if data is None:
        raise KelvoraError("the fit has no data matrix to draw (the data came as #DATA text)")
    x, y, z = data[:, 0], data[:, 1], data[:, 2]
    layout = last_entry(fit.prefs, "MATRIX_FORMAT")
    layout = None if layout is None else layout.upper()
    if layout is None:  # for display only: the layout the numbers suggest
        layout = "XYN" if np.any(y != np.round(y)) else ("XRN" if np.all(y <= z) else "XRW")
    if layout == "XYN":
        p = y / 100.0 if np.any(y > 1) else y
        return x, p * z, z
    return x, y, (z if layout == "XRN" else y + z)


def curve_grid(x, logx: bool, points: int = 400) -> np.ndarray:
    """Levels over the data's range with a small margin (on the log scale with logx), never
    below 0 when every level is at or above 0."""
    x = np.asarray(x, dtype=float)
    x = x[np.isfinite(x)]
    if logx:
        lo, hi = np.log10(x.min()), np.log10(x.max())
        span = max(hi - lo, 1e-3)
        return np.logspace(lo - CURVE_MARGIN * span, hi + CURVE_MARGIN * span, points)
    lo, hi = x.min(), x.max()
    span = max(hi - lo, np.spacing(abs(hi)) if hi else 1e-12)
    left = lo - CURVE_MARGIN * span
    if lo >= 0:
        left = max(left, 0.0)
    return np.linspace(left, hi + CURVE_MARGIN * span, points)


def set_log_x(ax: "Axes") -> None:
    """A log-scaled x axis with plain labels at 1, 2 and 5 of every decade."""
    from matplotlib.ticker import FuncFormatter, LogLocator, NullLocator
    ax.set_xscale("log")
    ax.xaxis.set_major_locator(LogLocator(subs=(1.0, 2.0, 5.0)))
    ax.xaxis.set_minor_locator(NullLocator())
    ax.xaxis.set_major_formatter(FuncFormatter(lambda v, _: f"{v:g}"))


def check_logx(x, logx: bool) -> None:
    if logx and np.any(np.asarray(x, dtype=float) <= 0):
        raise ValueError("logx=True needs every stimulus level above 0")


def nice_sizes(trials) -> list[float]:
    """About three round numbers of trials between the smallest and the largest block."""
    n = np.asarray(trials, dtype=float)
    n = n[np.isfinite(n) & (n > 0)]
    if n.size == 0:
        return []
    lo, hi = n.min(), n.max()
    if lo == hi:
        return [float(hi)]

    def rounded(v):
        step = 10.0 ** np.floor(np.log10(v))
        return float(max(np.round(v / step) * step, 1.0))

    values = sorted({rounded(lo), rounded((lo + hi) / 2), rounded(hi)})
    return values


def marker_areas(trials, reference: float, marker_scale: float) -> np.ndarray:
    return MARKER_AREA * marker_scale * np.asarray(trials, dtype=float) / reference


def add_size_legend(ax: "Axes", sizes, reference: float, marker_scale: float, loc: str) -> None:
    """A legend of marker sizes ("N trials"), beside any legend the axes have already."""
    if not sizes:
        return
    from matplotlib.lines import Line2D
    previous = ax.get_legend()
    # A scatter marker's size is its area in points^2, a line marker's its diameter.
    handles = [Line2D([], [], ls="", marker="o", color="0.5", mec="white",
                      ms=float(np.sqrt(marker_areas([n], reference, marker_scale)[0])))
               for n in sizes]
    ax.legend(handles, [f"{n:g}" for n in sizes], title="trials", loc=loc, fontsize=8,
              title_fontsize=8, labelspacing=1.0, borderpad=0.8, frameon=False)
    if previous is not None:
        ax.add_artist(previous)


# The markers of the two kinds of threshold: at cuts of F, and at levels of psi.
F_MARKER, PSI_MARKER = "d", "s"


def threshold_handles(color, cuts, psi_cuts) -> tuple[list, list[str]]:
    """Legend entries that tell the two kinds of threshold apart (none without thresholds on
    psi, where every threshold is one on F)."""
    from matplotlib.lines import Line2D
    if not len(psi_cuts):
        return [], []
    handles, labels = [], []
    for marker, levels, name in ((F_MARKER, cuts, "F"), (PSI_MARKER, psi_cuts, "psi")):
        if len(levels):
            handles.append(Line2D([], [], ls="", marker=marker, color=color, mec="white",
                                  ms=7))
            labels.append(f"thresholds at {name} = " + ", ".join(f"{v:g}" for v in levels))
    return handles, labels


def draw_thresholds(ax: "Axes", thresholds, level, limits, color, marker=F_MARKER) -> None:
    """Each threshold as a diamond (a square on psi) on the curve, its limits above the data:
    the inner pairs of levels as thick bars below the marker, the outer pair as a thin bar
    with caps on top of everything."""
    thresholds = np.asarray(thresholds, dtype=float)
    level = np.asarray(level, dtype=float)
    good = np.isfinite(thresholds) & np.isfinite(level)
    ax.plot(thresholds[good], level[good], marker, color=color, mec="white",
            ms=8 if marker == F_MARKER else 7, zorder=5.5)
    if limits is None:
        return
    rows = limits.shape[0]
    for k in range(rows // 2):
        a, b = limits[k], limits[rows - 1 - k]
        ok = np.isfinite(a) & np.isfinite(b) & np.isfinite(level)
        if k == 0:
            ax.errorbar((a[ok] + b[ok]) / 2, level[ok], xerr=(b[ok] - a[ok]) / 2, fmt="none",
                        ecolor=color, elinewidth=1.4, capsize=5, capthick=1.4, zorder=6)
        else:
            ax.hlines(level[ok], a[ok], b[ok], colors=color, lw=4, alpha=0.9, zorder=5)


def draw_group(ax: "Axes", prefs: str, params, x, correct, trials, thresholds, limits, *,
               color, label, data_color, limits_color, reference: float, marker_scale: float,
               show_thresholds: bool, logx: bool, psi=None,
               show_psi_thresholds: bool = True) -> Optional[np.ndarray]:
    """The data, the fitted curve and the thresholds of one fit (and psi: (levels,
    thresholds, limits) of its thresholds on psi); the curve's levels."""
    x = np.asarray(x, dtype=float)
    n = np.asarray(trials, dtype=float)
    with np.errstate(invalid="ignore", divide="ignore"):
        p = np.asarray(correct, dtype=float) / n
    ax.scatter(x, p, s=marker_areas(n, reference, marker_scale), color=data_color or color,
               edgecolor="white", zorder=3, alpha=0.85)
    params = np.asarray(params, dtype=float)
    if params.size != 4 or not np.all(np.isfinite(params)):
        return None
    xx = curve_grid(x, logx)
    shape, yy = psi_of(prefs, params, xx)
    ax.plot(xx, yy, "-", color=color, lw=2, label=label or f"{shape} fit", zorder=2)
    thresholds = np.asarray(thresholds, dtype=float)
    if show_thresholds and thresholds.size:
        _, level = psi_of(prefs, params, thresholds)
        draw_thresholds(ax, thresholds, level, limits, limits_color or color)
    if show_psi_thresholds and psi is not None and len(psi[0]):
        # psi reaches its level there by definition.
        draw_thresholds(ax, psi[1], psi[0], psi[2], limits_color or color, PSI_MARKER)
    return yy


def _limits(fit, bundle=None):
    bundle = fit.thresholds if bundle is None else bundle
    for member in ("lims", "quant"):
        m = getattr(bundle, member)
        if m is not None and m.shape[0] >= 2:
            return m, "BCa" if member == "lims" else "percentile"
    return None, None


def plot_fit(fit, ax: Optional["Axes"] = None, *, color="C0", label: Optional[str] = None,
             data_color=None, limits_color=None, marker_scale: float = 1.0,
             show_thresholds: bool = True, show_psi_thresholds: bool = True,
             legend: bool = True, size_legend: Optional[Sequence[float]] = None,
             show_params: Optional[bool] = None, xlabel: Optional[str] = None,
             ylabel: Optional[str] = None, logx: bool = False) -> "Axes":
    plt = _pyplot()
    x, correct, n = observed(fit)
    check_logx(x, logx)
    fitted_curve(fit, [])  # refuses a fit without an estimate
    new_axes = ax is None
    if new_axes:
        _, ax = plt.subplots(figsize=(7, 4.8))
    est = fit.thresholds.est
    thresholds = np.array([]) if est is None or est.shape[0] == 0 else est[0]
    limits, kind = _limits(fit)
    psi_est = fit.psi_thresholds.est
    psi = None
    if fit.psi_cuts and psi_est is not None and psi_est.shape[0]:
        psi_limits, psi_kind = _limits(fit, fit.psi_thresholds)
        psi = (np.asarray(fit.psi_cuts, dtype=float), psi_est[0], psi_limits)
        kind = kind or psi_kind
    reference = float(np.nanmax(n))
    if fit.posterior is not None:
        draw_band(ax, fit.posterior.band, fit.conf, color)
    yy = draw_group(ax, fit.prefs, fit.est.reshape(-1), x, correct, n, thresholds, limits,
                    color=color, label=label, data_color=data_color,
                    limits_color=limits_color, reference=reference, marker_scale=marker_scale,
                    show_thresholds=show_thresholds, logx=logx, psi=psi,
                    show_psi_thresholds=show_psi_thresholds)
    if logx:
        set_log_x(ax)
    xl, yl = axis_labels(fit.prefs, fit.x_name, fit.correct_name, xlabel, ylabel)
    ax.set_xlabel(xl)
    ax.set_ylabel(yl)
    rising = yy is None or yy[-1] >= yy[0]
    if show_params if show_params is not None else new_axes:
        text = "\n".join(f"{name} = {v:.4g}" for name, v in zip(NAMES, fit.est.reshape(-1)))
        ax.text(0.03 if rising else 0.97, 0.95, text, transform=ax.transAxes, va="top",
                ha="left" if rising else "right", fontsize=10)
    if legend:
        handles, labels = ax.get_legend_handles_labels()
        kinds = threshold_handles(limits_color or color,
                                  fit.cuts if show_thresholds and thresholds.size else (),
                                  fit.psi_cuts if show_psi_thresholds and psi else ())
        ax.legend(handles + kinds[0], labels + kinds[1],
                  loc="lower right" if rising else "lower left", fontsize=9)
        sizes = nice_sizes(n) if size_legend is None else list(size_legend)
        add_size_legend(ax, sizes, reference, marker_scale,
                        "center right" if rising else "center left")
    if kind:
        ax.set_title(f"thresholds with {kind} limits at "
                     + ", ".join(f"{100 * c:g}%" for c in fit.conf), fontsize=9)
    return ax


def draw_band(ax: "Axes", band: np.ndarray, conf: Sequence[float], color) -> None:
    """The credible band of psi: the outermost pair of levels shaded, inner pairs dashed."""
    levels = list(conf)
    if len(levels) < 2:
        return
    x = band[:, 0]
    ax.fill_between(x, band[:, 2], band[:, 1 + len(levels)], color=color, alpha=0.15, lw=0,
                    label=f"{100 * (levels[-1] - levels[0]):.3g}% credible band", zorder=1)
    for lo in range(1, len(levels) // 2):
        hi = len(levels) - 1 - lo
        for column in (2 + lo, 2 + hi):
            ax.plot(x, band[:, column], "--", color=color, lw=0.8, alpha=0.6, zorder=1)


def plot_posterior(fit, fig: Optional["Figure"] = None) -> "Figure":
    plt = _pyplot()
    post = fit.posterior
    if post is None:
        raise KelvoraError("the fit has no grid posterior: ask for one with posterior=\"grid\"")
    shown = [name for name in NAMES if post.marginal(name) is not None]
    if fig is None:
        fig = plt.figure(figsize=(3.6 * max(1, len(shown)), 3.4))
    axes = np.atleast_1d(fig.subplots(1, max(1, len(shown))))
    summary = fit.params.post
    for ax, name in zip(axes, shown):
        nodes, density = post.marginal(name)
        ax.plot(nodes, density, "-", color="C0", lw=1.8)
        ax.fill_between(nodes, 0, density, color="C0", alpha=0.15, lw=0)
        column = NAMES.index(name)
        if summary is not None:
            ax.axvline(summary[1, column], color="C3", lw=1.5, label="median")
            for row in range(3, summary.shape[0]):
                ax.axvline(summary[row, column], color="C3", lw=0.8, ls="--")
        if post.grid[3, column] == 1:
            ax.set_xscale("log")
        ax.set_xlabel(name)
        ax.set_ylabel("posterior density")
        ax.set_ylim(bottom=0)
    axes[0].set_title("medians and credible limits at "
                      + ", ".join(f"{100 * c:g}%" for c in fit.conf), fontsize=9, loc="left")
    fig.tight_layout()
    return fig


def plot_gof(fit, fig: Optional["Figure"] = None, *, xlabel: Optional[str] = None,
             logx: bool = False, bins: int = 40) -> "Figure":
    plt = _pyplot()
    x, correct, n = observed(fit)
    check_logx(x, logx)
    _, psi = fitted_curve(fit, x)
    ok, residuals = _core.deviance_residuals([float(v) for v in correct], [float(v) for v in n],
                                             [float(v) for v in psi])
    if not ok:
        raise KelvoraError(residuals)
    if fig is None:
        fig = plt.figure(figsize=(12, 3.8))
    by_x, by_psi, deviance = fig.subplots(1, 3)
    reference = float(np.nanmax(n))
    areas = marker_areas(n, reference, 0.6)
    for ax, along, name in ((by_x, x, axis_labels(fit.prefs, fit.x_name, None, xlabel, None)[0]),
                            (by_psi, psi, "predicted psi")):
        ax.axhline(0, color="0.6", lw=1, zorder=1)
        ax.scatter(along, residuals, s=areas, color="C0", edgecolor="white", zorder=3)
        ax.set_xlabel(name)
        ax.set_ylabel("deviance residual")
    if logx:
        set_log_x(by_x)
    stats = fit.stats.reshape(-1) if fit.stats is not None else np.full(3, np.nan)
    by_x.set_title(f"D = {stats[0]:.3g}; r_kd = {stats[2]:.3g} (against block order)",
                   fontsize=9)
    by_psi.set_title(f"r_pd = {stats[1]:.3g}", fontsize=9)
    simulated = np.array([]) if fit.simstats is None else fit.simstats[:, 0]
    simulated = simulated[np.isfinite(simulated)]
    if simulated.size:
        deviance.hist(simulated, bins=bins, color="0.75", edgecolor="white",
                      label=f"{simulated.size} simulations")
    else:
        deviance.text(0.5, 0.5, "no simulations (runs = 0)", transform=deviance.transAxes,
                      ha="center", va="center", fontsize=9)
    cpe = fit.gof.cpe
    share = "" if cpe is None or cpe.size == 0 else f", cpe {cpe.reshape(-1)[0]:.3g}"
    deviance.axvline(stats[0], color="C3", lw=2, label=f"observed D = {stats[0]:.3g}{share}")
    deviance.set_xlabel("deviance D")
    deviance.set_ylabel("simulations")
    deviance.legend(fontsize=8, loc="upper right")
    fig.tight_layout()
    return fig
