"""The package as its tools see it: the version of engine/version.h everywhere."""

import re

import kelvora
from kelvora import _core
from kelvora._results import BUNDLE_MEMBERS

from conftest import ROOT, TWO_AFC


def engine_version():
    header = (ROOT / "engine" / "version.h").read_text()
    return re.search(r'^#define KELVORA_VERSION "([0-9.]+)"$', header, re.M).group(1)


def test_version_is_the_engines():
    assert kelvora.__version__ == _core.__version__ == engine_version()


def test_a_bundle_holds_every_member_the_engine_writes():
    f = kelvora.fit(TWO_AFC, runs=12, seed=5, do_bootstrap_t=True, calibrate=4)
    members = ("est", "sim", "cpe", "deriv", "lff", "bc", "acc", "lims", "quant", "t1", "t2",
               "clims")
    assert BUNDLE_MEMBERS == members
    assert [m for m in members if getattr(f.params, m) is None] == []
    assert f.thresholds.clims.shape == (len(f.conf), len(f.cuts))
