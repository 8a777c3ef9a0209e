"""Figures of studies: one panel per group, or groups told apart by colour in one panel."""

import math

import numpy as np

from . import _core
from ._plot import _pyplot


def _rows_of(frame, by, key):
    mask = np.ones(len(frame), dtype=bool)
    for column, value in zip(by, key):
        mask &= frame[column].astype(str).to_numpy() == value
    return frame[mask]


def _draw_group(ax, study, group, color, label):
    by = study.by
    blocks = _rows_of(study.blocks, by, group["key"])
    x = blocks.x.to_numpy()
    p = blocks.correct.to_numpy() / blocks.trials.to_numpy()
    n = blocks.trials.to_numpy()
    ax.scatter(x, p, s=100.0 * n / n.max(), color=color, edgecolor="white", zorder=3, alpha=0.85)
    params = _rows_of(study.params, by, group["key"]).est.to_numpy()
    if params.size != 4 or not np.all(np.isfinite(params)):
        return
    lo, hi = np.nanmin(x), np.nanmax(x)
    span = max(hi - lo, 1e-12)
    xx = np.linspace(lo - 0.06 * span, hi + 0.06 * span, 300)
    ok, shape, psi = _core.curve(group["prefs"], list(map(float, params)), xx.tolist())
    if not ok and shape.startswith("Internal"):  # e.g. a Weibull below 0: start at 0
        xx = np.linspace(max(lo - 0.06 * span, 0.0), hi + 0.06 * span, 300)
        ok, shape, psi = _core.curve(group["prefs"], list(map(float, params)), xx.tolist())
    if ok:
        ax.plot(xx, psi, "-", color=color, lw=2, label=label)
    th = _rows_of(study.thresholds, by, group["key"])
    limits = [c for c in th.columns if c.startswith("lims_")] or \
             [c for c in th.columns if c.startswith("quant_")]
    for _, row in th.iterrows():
        t = row.est
        if not np.isfinite(t):
            continue
        ok, _, level = _core.curve(group["prefs"], list(map(float, params)), [float(t)])
        if not ok:
            continue
        if len(limits) >= 2:
            a, b = row[limits[0]], row[limits[-1]]
            if np.isfinite(a) and np.isfinite(b):
                ax.errorbar([(a + b) / 2], level, xerr=[(b - a) / 2], fmt="none", ecolor=color,
                            capsize=3, lw=1.2)
        ax.plot([t], level, "d", color=color, mec="white", ms=8, zorder=4)


def plot_study(study, colour=None, figsize=None):
    """The figure: groups by the other grouping columns in panels, `colour` in colours."""
    plt = _pyplot()
    by = list(study.by)
    if colour is not None and colour not in by:
        raise ValueError(f"colour={colour!r} is not one of the grouping columns {by}")
    panel_columns = [c for c in by if c != colour]
    fitted = [g for g in study.groups if g["ok"]]
    panels = []
    for g in fitted:
        key = tuple(v for c, v in zip(by, g["key"]) if c != colour)
        if key not in panels:
            panels.append(key)
    count = max(len(panels), 1)
    cols = min(count, 3)
    rows = math.ceil(count / cols)
    fig, axes = plt.subplots(rows, cols, squeeze=False, sharey=True,
                             figsize=figsize or (4.2 * cols, 3.4 * rows))
    colours = {}
    for g in fitted:
        key = tuple(v for c, v in zip(by, g["key"]) if c != colour)
        ax = axes.flat[panels.index(key)]
        shade = g["key"][by.index(colour)] if colour else None
        if shade not in colours:
            colours[shade] = f"C{len(colours) % 10}"
        _draw_group(ax, study, g, colours[shade], None if colour is None else f"{colour}={shade}")
        ax.set_title(", ".join(f"{c}={v}" for c, v in zip(panel_columns, key)) or "all",
                     fontsize=10)
    for ax in axes.flat[len(panels):]:
        ax.set_visible(False)
    for ax in axes[:, 0]:
        ax.set_ylabel("proportion correct")
    for ax in axes[-1, :]:
        ax.set_xlabel("stimulus level x")
    if colour is not None:
        axes.flat[0].legend(fontsize=9, loc="lower right")
    fig.tight_layout()
    return fig
