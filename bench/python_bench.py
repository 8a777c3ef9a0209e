#!/usr/bin/env python3
"""Python front end benchmarks, run by hand (see README.md):

  PYTHONPATH=build/python build-venv/bin/python bench/python_bench.py [repetitions]

1. kelvora.fit of the 999-run self-test job (examples/2afc_bootstrap.job, #threads 1)
   against the engine call alone (kelvora._core.run_job with the same preference text and data: the job runner
   and the copy of its results into arrays), alternated, medians; the overhead is what fit()
   adds (options, bundles, Fit object) relative to the engine call.
2. kelvora.study of 100 groups (8 blocks of 40 trials each, 199 runs, each job's refits on
   its own thread: #threads 1) with jobs=1 and with one group per core, alternated, medians.
"""

import os
import pathlib
import statistics
import sys
import time

import numpy as np

import kelvora
from kelvora import _core
from kelvora._results import OutputPlan

ROOT = pathlib.Path(__file__).resolve().parents[1]


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def alternate(calls, repetitions):
    times = {name: [] for name in calls}
    for _ in range(repetitions):
        for name, call in calls.items():
            times[name].append(timed(call))
    return {name: statistics.median(t) for name, t in times.items()}


def fit_overhead(repetitions):
    text = kelvora.load_job(ROOT / "examples" / "2afc_bootstrap.job")
    options, data = text.split("#data")
    # Refits on the calling thread: the front end's share is what is measured, and helper
    # threads on a busy machine would only add noise to both sides.
    options = options.rstrip() + "\n#threads 1\n"
    matrix = np.array([float(v) for v in data.split()]).reshape(-1, 3)
    # The exact text fit() hands the engine, so that both run the same job.
    engine_text = options.rstrip() + "\n" + OutputPlan(_core.entries(options)).text()
    calls = {
        "engine call (_core.run_job)": lambda: _core.run_job(engine_text, matrix),
        "kelvora.fit": lambda: kelvora.fit(matrix, prefs=options),
    }
    for call in calls.values():
        call()  # warm up
    medians = alternate(calls, repetitions)
    for name, t in medians.items():
        print(f"  {name:<30} {1e3 * t:8.2f} ms")
    engine, front = medians.values()
    print(f"  overhead of fit(), side by side: {100 * (front - engine) / engine:+.2f}% "
          "(target < 5%)")
    # The same within each call, which the load of the machine cannot tilt: the time fit()
    # spends outside the engine call it makes, against the time inside it.
    from kelvora import _fit
    inner = []

    def timed_run_job(*args, **kwargs):
        start = time.perf_counter()
        try:
            return _core.run_job(*args, **kwargs)
        finally:
            inner.append(time.perf_counter() - start)
    _fit._core = type("Timed", (), {"__getattr__": lambda self, n: getattr(_core, n),
                                    "run_job": staticmethod(timed_run_job)})()
    outside = []
    try:
        for _ in range(repetitions):
            total = timed(calls["kelvora.fit"])
            outside.append(total - inner[-1])
    finally:
        _fit._core = _core
    print(f"  fit() outside the engine call: {1e3 * statistics.median(outside):.3f} ms a call, "
          f"{100 * statistics.median(outside) / statistics.median(inner):.2f}% of the call")


def study_frame(groups=100):
    rng = np.random.default_rng(3)
    levels = np.linspace(1.0, 6.0, 8)
    rows = []
    for g in range(groups):
        alpha = 2.5 + 0.5 * rng.random()
        p = 0.5 + 0.49 * (1 - np.exp(-(levels / alpha) ** 3.5))
        correct = rng.binomial(40, p)
        rows += [(f"g{g:03d}", x, c, 40) for x, c in zip(levels, correct)]
    import pandas as pd
    return pd.DataFrame(rows, columns=["group", "level", "correct", "trials"])


def study_threads(repetitions):
    frame = study_frame()
    cores = os.cpu_count() or 1

    def run(jobs):
        return lambda: kelvora.study(frame, x="level", correct="correct", trials="trials",
                                     by="group", shape="Weibull", n_intervals=2, runs=199,
                                     seed=5, jobs=jobs, threads=1, verbose=False)
    calls = {"study, 1 thread": run(1), f"study, {cores} threads": run(cores)}
    medians = alternate(calls, repetitions)
    for name, t in medians.items():
        print(f"  {name:<30} {t:8.3f} s")
    one, many = medians.values()
    print(f"  speed-up: {one / many:.2f}x on {cores} cores")


if __name__ == "__main__":
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 21
    print(f"fit of the 999-run self-test job, medians of {n}:")
    fit_overhead(n)
    print(f"study of 100 groups, medians of {max(3, n // 7)}:")
    study_threads(max(3, n // 7))
