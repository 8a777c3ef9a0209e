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
SINGLE_KEYS = {"fisher": "FISHER", "cov": "COV", "seed": "RANDOM_SEED"}


def read_only(array: np.ndarray) -> np.ndarray:
    array.flags.writeable = False
    return array


class Bundle:
    """One measured quantity's results (parameters, thresholds, slopes, statistics, or the
    thresholds and slopes on psi).

    Members are read-only numpy arrays: est (estimate), sim (one row per simulation), cpe
    (cumulative probability of the estimate), deriv, lff, bc (bias correction), acc
    (acceleration), lims (BCa limits, one row per confidence level), quant (percentile
    limits), t1, t2 (bootstrap-t terms), clims (calibrated limits, with calibrate=R2). A member
    the job did not produce is None.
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


class OutputPlan:
    """Which write keys the front end adds to a job, and where it finds each result then.

    A write key the user gave already is kept and read from: a member key (WRITE_PA_LIMS)
    wins over the bundle key for that member, as in the engine.
    """

    OWN_NAMES = {"params": "kelvora_params", "thresholds": "kelvora_thresholds",
                 "slopes": "kelvora_slopes", "gof": "kelvora_stats",
                 "psi_thresholds": "kelvora_psi_thresholds", "psi_slopes": "kelvora_psi_slopes",
                 "fisher": "kelvora_fisher", "cov": "kelvora_cov", "seed": "kelvora_seed"}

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
        for attribute, key in SINGLE_KEYS.items():
            name = given.get("WRITE_" + key)
            if name is None:
                name = self.OWN_NAMES[attribute]
                self.extra.append(f"#WRITE_{key} {name}")
            self.singles[attribute] = _result_name(name)

    def text(self):
        return "\n".join(self.extra)
