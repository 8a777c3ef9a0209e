"""The engine runs without the GIL, and Ctrl-C ends it; fits from several Python threads at
once give the bits of the same fits made one after another."""

import _thread
import contextlib
import faulthandler
import os
import signal
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

import pandas as pd
import pytest

import kelvora
from kelvora import _core
from conftest import TWO_AFC, assert_same_bits


# How long a call may go on after its Ctrl-C before that Ctrl-C counts as lost.
LOST_AFTER = 60


def _nothing():
    """A Python call: the eval loop raises a KeyboardInterrupt still on its way on entering it."""


@contextlib.contextmanager
def interrupted_once_inside(function):
    """Ctrl-C (interrupt_main) from another Python thread once the main thread has called the
    extension's `function`: an event says that the call has begun, so no delay is guessed.
    The other thread needs the GIL to interrupt: with work that only an interrupt ends, the
    call ends only if the engine works without holding it. A call still going on a minute
    after its Ctrl-C has lost it: the other thread then takes every thread's stack, ends the
    call with further Ctrl-Cs, and the test fails with that stack (the suite goes on). A call
    that no Ctrl-C ends within another minute aborts the process: pytest's faulthandler then
    writes every thread's stack to the real stderr, past the capture of the test's output."""
    entered, ended = threading.Event(), threading.Event()
    quiet = threading.Lock()  # held while interrupting: once `ended` is set, no Ctrl-C starts
    lost = []

    def profile(frame, event, arg):
        if event == "c_call" and arg is function:
            entered.set()

    def interrupt():
        entered.wait()
        with quiet:
            if not ended.is_set():
                _thread.interrupt_main()
        if ended.wait(LOST_AFTER):
            return
        with tempfile.TemporaryFile("w+") as stacks:
            faulthandler.dump_traceback(stacks, all_threads=True)
            stacks.seek(0)
            lost.append(stacks.read())
        for _ in range(LOST_AFTER):
            if ended.wait(1):
                return
            with quiet:
                if not ended.is_set():
                    _thread.interrupt_main()
        os.abort()  # no Ctrl-C ends it: pytest's faulthandler shows every stack on stderr

    # A process started in the background by a non-interactive shell (as CI runners start the
    # suite) inherits SIGINT ignored, and interrupt_main then does nothing: the test gives
    # Ctrl-C Python's own handler, as an interactive session has it.
    handler = signal.signal(signal.SIGINT, signal.default_int_handler)
    other = threading.Thread(target=interrupt)
    other.start()
    sys.setprofile(profile)
    try:
        yield
    finally:
        sys.setprofile(None)
        with quiet:
            ended.set()
        entered.set()
        try:
            other.join()
            _nothing()
        except KeyboardInterrupt:
            pass  # one of the further Ctrl-Cs: the call's own outcome goes on
        signal.signal(signal.SIGINT, handler)
        if lost:
            pytest.fail(f"the Ctrl-C was lost: the call went on for {LOST_AFTER} s after it; "
                        f"the threads' stacks then:\n{lost[0]}", pytrace=False)


# Calls that only an interrupt ends: a billion inner refits, or a hundred million experiments.
ENDLESS = {
    "fit": (_core.run_job, lambda: kelvora.fit(TWO_AFC, runs=100000, calibrate=10000, seed=1,
                                               threads=2)),
    "study": (_core.run_study, lambda: kelvora.study(
        pd.DataFrame({"g": ["a"] * 4 + ["b"] * 4, "x": [1, 2, 3, 4] * 2,
                      "k": [12, 15, 18, 20, 11, 16, 17, 20], "n": 20}),
        x="x", correct="k", trials="n", by="g", runs=100000, calibrate=10000, seed=1)),
    "coverage": (_core.coverage, lambda: kelvora.coverage(
        data=TWO_AFC, experiments=100000000, runs=99, seed=1, threads=2)),
}


@pytest.mark.parametrize("name", sorted(ENDLESS))
def test_ctrl_c_from_another_thread_ends_the_work_and_the_session_goes_on(name):
    function, call = ENDLESS[name]
    with pytest.raises(KeyboardInterrupt):
        with interrupted_once_inside(function):
            call()
    reference = kelvora.fit(TWO_AFC, runs=20, seed=1)
    assert_same_bits(kelvora.fit(TWO_AFC, runs=20, seed=1).sim, reference.sim, "after")


def test_fits_from_many_threads_give_the_serial_bits():
    seeds = list(range(1, 13))

    def job(seed):
        return kelvora.fit(TWO_AFC, shape="Weibull", runs=150, seed=seed, cuts=[0.5])

    serial = [job(s) for s in seeds]
    with ThreadPoolExecutor(max_workers=6) as pool:
        parallel = list(pool.map(job, seeds))
    for seed, a, b in zip(seeds, serial, parallel):
        assert b.seed == seed
        for name in ("est", "sim", "simstats", "ldot"):
            assert_same_bits(getattr(b, name), getattr(a, name), f"seed {seed}: {name}")
        assert_same_bits(b.thresholds.lims, a.thresholds.lims, f"seed {seed}: thresholds")
        assert b.summary() == a.summary()  # (the console report holds the time taken)


@pytest.mark.skipif("THREADS" not in _core.option_keys(), reason="the engine has no #threads")
def test_threads_option_gives_the_same_bits():
    one = kelvora.fit(TWO_AFC, runs=300, seed=3, threads=1)
    many = kelvora.fit(TWO_AFC, runs=300, seed=3, threads=4)
    for name in ("est", "sim", "simstats", "ldot"):
        assert_same_bits(getattr(many, name), getattr(one, name), name)
