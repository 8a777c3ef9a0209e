"""Failing calls leave nothing behind: resident memory stays flat over 1000 of them."""

import os

import numpy as np
import pytest

import kelvora

PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


# Large enough inputs that a copy kept per call would show: 2000 blocks (48 KB) and 20 KB
# of preference text.
LEVELS = np.linspace(1.0, 5.0, 2000)
BIG = np.column_stack([LEVELS, np.full(2000, 7.0), np.full(2000, 3.0)])
NAN_DATA = BIG.copy()
NAN_DATA[-1, 1] = np.nan
COMMENT = "# " + "x" * 78 + "\n"
LONG_TEXT = COMMENT * 250 + "#shape Weibull\n#write_pa p\n#write_th t"


def failing_calls():
    """One call of each kind that fails inside the engine, after reading all its input."""
    yield lambda: kelvora.fit(NAN_DATA, prefs=LONG_TEXT)
    yield lambda: kelvora.fit(BIG, prefs=LONG_TEXT + "\n#runs -1")
    yield lambda: kelvora.fit(BIG, prefs=LONG_TEXT + "\n#no_such_key 1")
    yield lambda: kelvora.fit(BIG, prefs=LONG_TEXT, shape="banana")
    yield lambda: kelvora.fit(BIG, prefs=LONG_TEXT + "\n#write_pa again")


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc")
def test_a_thousand_failing_calls_leak_nothing():
    calls = list(failing_calls())

    def run(n):
        for i in range(n):
            with pytest.raises(kelvora.KelvoraError):
                calls[i % len(calls)]()

    run(100)  # allocator pools and caches settle
    before = resident_bytes()
    run(1000)
    grown = resident_bytes() - before
    # Keeping one copy of the data of each call would be 48 MB.
    assert grown < 4 * 2**20, f"resident memory grew by {grown / 2**20:.1f} MiB"
