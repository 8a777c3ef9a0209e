"""The readable summary of a Fit: formatting of the engine's numbers, nothing computed."""

import html

import numpy as np

PARAM_NAMES = ("alpha", "beta", "gamma", "lambda")
STAT_NAMES = ("D (deviance)", "r_pd", "r_kd")


def _level(v):
    return f"{100 * v:.4g}%"


def _cell(v):
    return "" if v is None else ("NaN" if np.isnan(v) else f"{v:.5g}")


def _rows(bundle, labels):
    """(label, estimate, percentile limits, BCa limits) per column of a bundle."""
    est = bundle.est
    if est is None or est.shape[0] == 0:
        return []
    rows = []
    for j, label in enumerate(labels):
        quant = [] if bundle.quant is None or bundle.quant.shape[0] == 0 else list(bundle.quant[:, j])
        lims = [] if bundle.lims is None or bundle.lims.shape[0] == 0 else list(bundle.lims[:, j])
        rows.append((label, est[0, j], quant, lims))
    return rows


def sections(fit):
    """[(title, rows)] of the summary; rows as in _rows."""
    out = []
    out.append(("Parameters", _rows(fit.params, PARAM_NAMES)))
    cut_labels = [f"F = {c:g}" for c in fit.cuts]
    if cut_labels:
        out.append(("Thresholds", _rows(fit.thresholds, cut_labels)))
        out.append(("Slopes", _rows(fit.slopes, cut_labels)))
    return out


def _gof(fit):
    """[(name, value, cpe)] of the goodness-of-fit statistics."""
    est = fit.gof.est
    if est is None or est.shape[0] == 0:
        return []
    cpe = fit.gof.cpe
    return [(name, est[0, j], None if cpe is None or cpe.shape[0] == 0 else cpe[0, j])
            for j, name in enumerate(STAT_NAMES)]


def _heading(fit):
    shape = getattr(fit, "shape", None) or ""
    runs = 0 if fit.sim is None else fit.sim.shape[0]
    seed = "" if fit.seed is None else f", seed {fit.seed}"
    return f"kelvora fit{': ' + shape if shape else ''} ({runs} simulations{seed})"


def summary_text(fit):
    levels = [_level(c) for c in fit.conf]
    lines = [_heading(fit)]
    for title, rows in sections(fit):
        if not rows:
            continue
        has_quant = any(r[2] for r in rows)
        has_lims = any(r[3] for r in rows)
        header = [title, "estimate"]
        if has_quant:
            header += [f"pct {lv}" for lv in levels]
        if has_lims:
            header += [f"BCa {lv}" for lv in levels]
        table = [header]
        for label, est, quant, lims in rows:
            row = [label, _cell(est)]
            if has_quant:
                row += [_cell(v) for v in quant] or [""] * len(levels)
            if has_lims:
                row += [_cell(v) for v in lims] or [""] * len(levels)
            table.append(row)
        widths = [max(len(r[i]) for r in table) for i in range(len(header))]
        lines.append("")
        for row in table:
            first = row[0].ljust(widths[0])
            lines.append("  ".join([first] + [c.rjust(w) for c, w in zip(row[1:], widths[1:])]))
    gof = _gof(fit)
    if gof:
        lines += ["", "Goodness of fit" + ("" if gof[0][2] is None else
                                           "   (cpe: cumulative probability of the value among the simulations)")]
        for name, value, cpe in gof:
            extra = "" if cpe is None else f"   cpe {_cell(cpe)}"
            lines.append(f"  {name:<13}{_cell(value):>10}{extra}")
    return "\n".join(lines)


def summary_html(fit):
    levels = [_level(c) for c in fit.conf]
    parts = [f"<p><b>{html.escape(_heading(fit))}</b></p>"]
    for title, rows in sections(fit):
        if not rows:
            continue
        has_quant = any(r[2] for r in rows)
        has_lims = any(r[3] for r in rows)
        head = [title, "estimate"]
        head += [f"pct {lv}" for lv in levels] if has_quant else []
        head += [f"BCa {lv}" for lv in levels] if has_lims else []
        body = []
        for label, est, quant, lims in rows:
            cells = [label, _cell(est)]
            cells += ([_cell(v) for v in quant] or [""] * len(levels)) if has_quant else []
            cells += ([_cell(v) for v in lims] or [""] * len(levels)) if has_lims else []
            body.append("<tr>" + "".join(f"<td>{html.escape(c)}</td>" for c in cells) + "</tr>")
        parts.append("<table><thead><tr>" + "".join(f"<th>{html.escape(h)}</th>" for h in head)
                     + "</tr></thead><tbody>" + "".join(body) + "</tbody></table>")
    gof = _gof(fit)
    if gof:
        body = "".join(f"<tr><td>{html.escape(n)}</td><td>{_cell(v)}</td><td>{_cell(c)}</td></tr>"
                       for n, v, c in gof)
        parts.append("<table><thead><tr><th>Goodness of fit</th><th>value</th><th>cpe</th></tr>"
                     f"</thead><tbody>{body}</tbody></table>")
    return "\n".join(parts)
