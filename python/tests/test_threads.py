"""The engine runs without the GIL; fits from several Python threads at once give the bits
of the same fits made one after another."""

import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import kelvora
from kelvora import _core
from conftest import TWO_AFC, assert_same_bits


def test_other_python_threads_run_while_the_engine_works():
    done = threading.Event()
    worker = threading.Thread(target=lambda: (kelvora.fit(TWO_AFC, runs=4000, seed=1),
                                              done.set()))
    ticks = 0
    worker.start()
    while not done.is_set():
        ticks += 1  # pure Python: runs only while the worker does not hold the GIL
        done.wait(0.0005)
    worker.join()
    assert ticks > 50, f"the main thread ran only {ticks} times during the fit"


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


def test_an_interrupt_ends_a_long_bootstrap_and_the_next_fit_works():
    import _thread
    import time
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    start = time.perf_counter()
    with pytest.raises(KeyboardInterrupt):
        kelvora.fit(TWO_AFC, runs=500000, seed=1, threads=1)  # about a minute uninterrupted
    timer.join()
    assert time.perf_counter() - start < 10
    reference = kelvora.fit(TWO_AFC, runs=20, seed=1)
    assert_same_bits(kelvora.fit(TWO_AFC, runs=20, seed=1).sim, reference.sim, "after")
