"""Figures of studies: one panel per group, or groups told apart by colour in one panel."""

from __future__ import annotations

import math
from typing import TYPE_CHECKING, Optional, Sequence

import numpy as np

from ._plot import (_pyplot, add_size_legend, axis_labels, check_logx, draw_group, nice_sizes,
                    set_log_x, threshold_handles)

if TYPE_CHECKING:
    from matplotlib.figure import Figure


def _rows_of(frame, by, key):
    mask = np.ones(len(frame), dtype=bool)
    for column, value in zip(by, key):
        mask &= frame[column].astype(str).to_numpy() == str(value)
    return frame[mask]


def _threshold_limits(th):
    """(estimates, limits: one row per confidence level and one column per cut, or None):
    BCa limits where any is finite, else percentile limits."""
    for prefix in ("lims_", "quant_"):
        columns = [c for c in th.columns if c.startswith(prefix)]
        if len(columns) >= 2:
            limits = th[columns].to_numpy(dtype=float).T
            if np.isfinite(limits).any() or prefix == "quant_":
                return th.est.to_numpy(dtype=float), limits
    return th.est.to_numpy(dtype=float), None


def plot_study(study, colour: Optional[str] = None, *, figsize=None, marker_scale: float = 1.0,
               show_thresholds: bool = True, show_psi_thresholds: bool = True,
               legend: bool = True,
               size_legend: Optional[Sequence[float]] = None, xlabel: Optional[str] = None,
               ylabel: Optional[str] = None, logx: bool = False) -> "Figure":
    plt = _pyplot()
    by = list(study.by)
    # Joint fits: one panel per unit, its conditions told apart by colour.
    conditions = list(getattr(study, "conditions", ()))
    if colour is None and conditions:
        colour = conditions[-1]
    if colour is not None and colour not in by:
        raise ValueError(f"colour={colour!r} is not one of the grouping columns {by}")
    check_logx(study.blocks.x.to_numpy(dtype=float), logx)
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
    # One size scale for every panel: a marker's area stands for the same trials everywhere.
    all_trials = study.blocks.trials.to_numpy(dtype=float)
    reference = float(np.nanmax(all_trials)) if all_trials.size else 1.0
    colours = {}
    for g in fitted:
        key = tuple(v for c, v in zip(by, g["key"]) if c != colour)
        ax = axes.flat[panels.index(key)]
        shade = g["key"][by.index(colour)] if colour else None
        if shade not in colours:
            colours[shade] = f"C{len(colours) % 10}"
        blocks = _rows_of(study.blocks, by, g["key"])
        params = _rows_of(study.params, by, g["key"]).est.to_numpy(dtype=float)
        thresholds, limits = _threshold_limits(_rows_of(study.thresholds, by, g["key"]))
        psi = None
        if study.psi_thresholds is not None:
            rows = _rows_of(study.psi_thresholds, by, g["key"])
            psi = (rows.psi_cut.to_numpy(dtype=float), *_threshold_limits(rows))
        draw_group(ax, g["prefs"], params, blocks.x.to_numpy(dtype=float),
                   blocks.correct.to_numpy(dtype=float), blocks.trials.to_numpy(dtype=float),
                   thresholds, limits, color=colours[shade],
                   label=None if colour is None else f"{colour}={shade}", data_color=None,
                   limits_color=None, reference=reference, marker_scale=marker_scale,
                   show_thresholds=show_thresholds, logx=logx, psi=psi,
                   show_psi_thresholds=show_psi_thresholds)
        title = ", ".join(f"{c}={v}" for c, v in zip(panel_columns, key)) or "all"
        if conditions:
            rows = _rows_of(study.params, by, g["key"])
            shared = [p for p, j in zip(rows.param, rows.joint) if j in ("shared", "modelled")]
            if shared:
                title += "\n" + ", ".join(f"{p} {rows.joint[rows.param == p].iloc[0]}"
                                          for p in shared)
        ax.set_title(title, fontsize=10)
    for ax in axes.flat[len(panels):]:
        ax.set_visible(False)
    prefs = fitted[0]["prefs"] if fitted else ""
    xl, yl = axis_labels(prefs, study.x, study.correct, xlabel, ylabel)
    for ax in axes.flat[:len(panels)]:
        if logx:
            set_log_x(ax)
    for ax in axes[:, 0]:
        ax.set_ylabel(yl)
    for ax in axes[-1, :]:
        ax.set_xlabel(xl)
    if legend and panels:
        first = axes.flat[0]
        cuts = sorted(set(study.thresholds.cut)) if show_thresholds else ()
        kinds = threshold_handles("0.3", cuts, study.psi_cuts if show_psi_thresholds else ())
        if colour is not None or kinds[0]:
            # The groups' curves are told apart only by colour=.
            handles, labels = first.get_legend_handles_labels() if colour is not None else ([], [])
            first.legend(handles + kinds[0], labels + kinds[1], fontsize=9, loc="lower right")
        sizes = nice_sizes(all_trials) if size_legend is None else list(size_legend)
        add_size_legend(first, sizes, reference, marker_scale,
                        "center right" if colour is not None else "lower right")
    fig.tight_layout()
    return fig
