"""Named results of one job: the five outputs and the bundles the front end asked for."""

import numpy as np

from . import _core

# The engine's names of its five outputs and of the members of every bundle.
OUTPUTS = tuple(_core.output_names())
BUNDLE_MEMBERS = tuple(_core.member_names())

# Bundle attribute -> the prefix of its write keys; and the single results. The bundles on
# psi are asked for only by a job with levels of psi (PSI_BUNDLES).
BUNDLE_PREFIXES = {"params": "PA", "thresholds": "TH", "slopes": "SL", "gof": "ST",
                   "psi_thresholds": "PSI_TH", "psi_slopes": "PSI_SL"}
PSI_BUNDLES = ("psi_thresholds", "psi_slopes")
SINGLE_KEYS = {"fisher": "FISHER", "cov": "COV", "seed": "RANDOM_SEED",
               "post_grid": "POST_GRID", "post_marginals": "POST_MARGINALS",
               "post_band": "POST_BAND", "post_evaluations": "POST_EVALUATIONS",
               "post_dispersion": "POST_DISPERSION",
               "post_dispersion_test": "POST_DISPERSION_TEST"}


def read_only(array: np.ndarray) -> np.ndarray:
    array.flags.writeable = False
    return array


class Bundle:
    """One measured quantity's results (parameters, thresholds, slopes, statistics, or the
    thresholds and slopes on psi).

    Members are read-only numpy arrays: est (estimate), sim (one row per simulation), cpe
    (cumulative probability of the estimate), deriv, lff, bc (bias correction), acc
    (acceleration), lims (BCa limits, one row per confidence level), quant (percentile
    limits), t1, t2 (bootstrap-t terms), tlims (bootstrap-t limits), clims (calibrated limits, with calibrate=R2; clevels
    their levels, ccensored the censored inner shares), post (with posterior="grid": the
    posterior mean, median and mode, then one row of credible limits per confidence level),
    plims (with profile=True: profile-likelihood limits). A member the job did not produce is
    None.
    """

    __slots__ = BUNDLE_MEMBERS + ("name",)

    def __init__(self, name, members):
        self.name = name
        for member in BUNDLE_MEMBERS:
            setattr(self, member, members.get(member))

    def __repr__(self) -> str:
        present = [f"{m}{getattr(self, m).shape}" for m in BUNDLE_MEMBERS
                   if getattr(self, m) is not None]
        return f"<kelvora.Bundle {self.name}: {', '.join(present) or 'empty'}>"


def _write_name(value):
    """The variable name of an output key's value: the switches -a, -t, -n come first."""
    words = value.split()
    while len(words) > 1 and len(words[0]) == 2 and words[0][0] == "-" and words[0][1] in "atnATN":
        words.pop(0)
    return " ".join(words)


def _result_name(variable):
    top = variable.split(".")[0]
    return "workspace." + variable if top in OUTPUTS else variable


class Posterior:
    """The grid posterior of a fit (posterior="grid"); the bundles' post members hold its
    means, medians, modes and credible limits.

    grid: 8 x 4, one column per parameter (NaN where fixed): the grid's lower and upper ends,
    its points, 1 for a log scale, the shares of the mass in the end nodes, and 1 where an end
    is an edge of the prior. marginals: one row per node, the nodes and the marginal density
    of alpha, beta, gamma and lambda in columns 0-1, 2-3, 4-5, 6-7 (NaN where fixed or
    shorter). band: x over the data's range, the posterior median of psi(x), then its
    credible limits at the confidence levels. evaluations: of the log posterior, in all.
    With overdispersion="beta-binomial" the grid and the marginals have a fifth parameter, the
    dispersion rho; dispersion holds its mean, median, mode and credible limits, and
    dispersion_test the likelihood-ratio statistic of rho = 0 and its p (else both None).
    """

    __slots__ = ("grid", "marginals", "band", "evaluations", "dispersion", "dispersion_test")

    def __init__(self, grid, marginals, band, evaluations, dispersion=None,
                 dispersion_test=None):
        self.grid = grid
        self.marginals = marginals
        self.band = band
        self.evaluations = int(evaluations.reshape(-1)[0])
        empty = lambda a: a is None or a.size == 0
        self.dispersion = None if empty(dispersion) else dispersion.reshape(-1)
        self.dispersion_test = None if empty(dispersion_test) else dispersion_test.reshape(-1)

    def marginal(self, param: str):
        """(nodes, density) of one parameter's marginal posterior; None when it is fixed."""
        names = ("alpha", "beta", "gamma", "lambda", "rho")
        if param not in names:
            raise ValueError(f"unknown parameter {param!r}: one of {', '.join(names)}")
        k = names.index(param)
        if 2 * k >= self.marginals.shape[1]:
            return None
        nodes, density = self.marginals[:, 2 * k], self.marginals[:, 2 * k + 1]
        keep = np.isfinite(nodes)
        return (nodes[keep], density[keep]) if keep.any() else None

    def __repr__(self) -> str:
        sizes = " x ".join(str(int(v)) for v in self.grid[2] if np.isfinite(v))
        return f"<kelvora.Posterior {sizes} nodes, {self.evaluations} evaluations>"


def make_posterior(results, singles):
    """The Posterior of a job's results, or None when the job asked for none."""
    names = [singles[k] for k in ("post_grid", "post_marginals", "post_band", "post_evaluations")]
    parts = [results.get(name) for name in names if name is not None]
    if len(parts) < len(names):
        return None
    if any(p is None or p.size == 0 for p in parts):
        return None
    extra = [singles[k] for k in ("post_dispersion", "post_dispersion_test")]
    return Posterior(*parts, *(None if name is None else results.get(name) for name in extra))


class OutputPlan:
    """Which write keys the front end adds to a job, and where it finds each result then.

    A write key the user gave already is kept and read from: a member key (WRITE_PA_LIMS)
    wins over the bundle key for that member, as in the engine.
    """

    OWN_NAMES = {"params": "kelvora_params", "thresholds": "kelvora_thresholds",
                 "slopes": "kelvora_slopes", "gof": "kelvora_stats",
                 "psi_thresholds": "kelvora_psi_thresholds", "psi_slopes": "kelvora_psi_slopes",
                 "fisher": "kelvora_fisher", "cov": "kelvora_cov", "seed": "kelvora_seed",
                 "post_grid": "kelvora_post_grid", "post_marginals": "kelvora_post_marginals",
                 "post_band": "kelvora_post_band",
                 "post_evaluations": "kelvora_post_evaluations",
                 "post_dispersion": "kelvora_post_dispersion",
                 "post_dispersion_test": "kelvora_post_dispersion_test"}

    def __init__(self, entries):
        given = {}
        for name, value in entries:
            given[name] = _write_name(value)  # the engine refuses a key given twice
        self.extra = []
        self.bundles = {}
        psi = "PSI_CUTS" in given
        for attribute, prefix in BUNDLE_PREFIXES.items():
            if attribute in PSI_BUNDLES and not psi:
                self.bundles[attribute] = {}
                continue
            key = "WRITE_" + prefix
            base = given.get(key)
            if base is None:
                base = self.OWN_NAMES[attribute]
                self.extra.append(f"#{key} {base}")
            members = {}
            for member in BUNDLE_MEMBERS:
                own = given.get(f"{key}_{member.upper()}")
                members[member] = _result_name(own if own is not None else f"{base}.{member}")
            self.bundles[attribute] = members
        self.singles = {}
        # The grid posterior's results only for a job with a POSTERIOR entry, the dispersion's
        # with an OVERDISPERSION entry.
        for attribute, key in SINGLE_KEYS.items():
            needs = "OVERDISPERSION" if attribute.startswith("post_dispersion") else "POSTERIOR"
            if attribute.startswith("post_") and needs not in given:
                self.singles[attribute] = None
                continue
            name = given.get("WRITE_" + key)
            if name is None:
                name = self.OWN_NAMES[attribute]
                self.extra.append(f"#WRITE_{key} {name}")
            self.singles[attribute] = _result_name(name)

    def text(self):
        return "\n".join(self.extra)
