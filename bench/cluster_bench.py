#!/usr/bin/env python3
"""Studies and coverage checks on a cluster against local threads, run by hand (README.md):

  PYTHONPATH=build/python build-venv/bin/python bench/cluster_bench.py [repetitions]

1. kelvora.study of 400 groups (200 subjects x 2 conditions, 8 levels x 40 trials of a 2AFC
   Weibull, 999 runs each): on 8 local threads (jobs=8) and on a dask.distributed
   LocalCluster of 2 worker processes x 4 threads (executor=client, default chunk size),
   alternated, medians of wall seconds.
2. kelvora.coverage of 400 experiments of examples/2afc_bootstrap.job (999 runs each) the same
   way (threads=8 against executor=client).
3. The overhead per chunk: the median time a chunk's work takes on a worker (timed there,
   around the engine call), against the median round trip of a call that does no work but
   carries the same bytes both ways (the chunk to the worker, a share of the same size
   back), each submitted alone so that nothing waits in a queue: serialisation, transfer and
   scheduling as a share of the chunk's time. And the split of the table and the merge of
   all shares where study() is called.
"""

import os
import pathlib
import statistics
import sys
import time

import numpy as np
import pandas as pd
from dask.distributed import Client, LocalCluster

import kelvora
from kelvora import _cluster, _core

ROOT = pathlib.Path(__file__).resolve().parents[1]
JOB = str(ROOT / "examples" / "2afc_bootstrap.job")


def trials(subjects=200, seed=1):
    """Trial rows of a 2AFC Weibull experiment: per subject and condition, 8 levels x 40."""
    rng = np.random.default_rng(seed)
    levels = np.linspace(1, 6, 8)
    rows = []
    for s in range(subjects):
        for c, shift in (("A", 0.0), ("B", 0.4)):
            alpha = 3 + shift + rng.normal(0, 0.2)
            psi = 0.5 + 0.49 * (1 - np.exp(-(levels / alpha) ** 3))
            for x, p in zip(levels, psi):
                for r in rng.random(40) < p:
                    rows.append((f"s{s}", c, x, int(r)))
    return pd.DataFrame(rows, columns=["subject", "condition", "level", "response"])


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def echo(payload, size, attempt):
    """A chunk's round trip without its work: the bytes there, as many bytes back."""
    return b"\0" * size


def worked(fn, *args):
    """A chunk's work, timed on the worker."""
    start = time.perf_counter()
    result = fn(*args)
    return time.perf_counter() - start, result


def main():
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    frame = trials()
    study = dict(x="level", correct="response", by=["subject", "condition"], runs=999, seed=7,
                 progress=False)
    check = dict(job=JOB, experiments=400, progress=False)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    started = time.perf_counter()
    with LocalCluster(n_workers=2, threads_per_worker=4, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        print(f"cluster start-up: {time.perf_counter() - started:.2f} s")
        times = {"study local": [], "study cluster": [], "coverage local": [],
                 "coverage cluster": []}
        for _ in range(reps):
            times["study local"].append(timed(lambda: kelvora.study(frame, **study, jobs=8))[0])
            t, on_cluster = timed(lambda: kelvora.study(frame, **study, executor=client))
            times["study cluster"].append(t)
            times["coverage local"].append(timed(lambda: kelvora.coverage(**check, threads=8))[0])
            times["coverage cluster"].append(
                timed(lambda: kelvora.coverage(**check, executor=client))[0])
        for name, values in times.items():
            print(f"{name:17s} median {statistics.median(values):6.2f} s  "
                  f"({', '.join(f'{v:.2f}' for v in values)})")
        for what in ("study", "coverage"):
            ratio = statistics.median(times[f"{what} cluster"]) / \
                statistics.median(times[f"{what} local"])
            print(f"{what}: cluster / local = {ratio:.2f}")

        # The chunks of the study as study() makes them, one at a time.
        settings = _core.study_options("level", "response", "", "", ["subject", "condition"],
                                       [], [], "#runs 999\n#random_seed 7", 0)
        columns = _study_columns(frame)
        splits = [timed(lambda: _core.study_split(columns, "data frame", settings, 0))
                  for _ in range(5)]
        ok, error, split = splits[0][1]
        assert ok, error
        chunks = split["chunks"]
        outcomes, _ = _cluster.run_chunks(client.get_executor(), _cluster.study_chunk,
                                          [(c, 1) for c in chunks], "study", False)
        pieces = [(f"chunk {k}", o[2], "") for k, o in enumerate(outcomes)]
        merge = statistics.median(timed(lambda: _core.study_merge(pieces))[0] for _ in range(5))
        print(f"study: split {statistics.median(t for t, _ in splits) * 1e3:.0f} ms, merge "
              f"of the {len(chunks)} shares {merge * 1e3:.0f} ms (where study() is called)")
        work, trips, shares = [], [], []
        for chunk in chunks[:12]:
            elapsed, outcome = client.submit(worked, _cluster.study_chunk, chunk, 1, 1,
                                             pure=False).result()
            assert outcome[0], outcome[1]
            work.append(elapsed)
            shares.append(outcome[2])
            size = len(outcome[2])
            trips.append(timed(lambda: client.submit(echo, chunk, size, 1,
                                                     pure=False).result())[0])
        print(f"study: {len(chunks)} chunks of {split['groups'] / len(chunks):.2f} groups; "
              f"a chunk {np.median([len(c) for c in chunks]) / 1e3:.0f} kB there, its share "
              f"{np.median([len(s) for s in shares]) / 1e6:.2f} MB back")
        print(f"study chunk: work {statistics.median(work) * 1e3:.1f} ms on one thread, "
              f"round trip without work {statistics.median(trips) * 1e3:.1f} ms: overhead "
              f"{statistics.median(trips) / statistics.median(work) * 100:.1f}% of the chunk")

        parts = _core.chunks_of(400, 0)
        prefs = kelvora._fit.job_text(kelvora._fit.load_job(JOB), {})
        work, trips = [], []
        for k in range(1, 13):
            elapsed, outcome = client.submit(worked, _cluster.coverage_chunk, prefs, None, 400,
                                             k, parts, 1, 1, pure=False).result()
            work.append(elapsed)
            size = len(outcome[2])
            trips.append(timed(lambda: client.submit(echo, prefs, size, 1,
                                                     pure=False).result())[0])
        print(f"coverage: {parts} chunks of {400 / parts:.2f} experiments; a share "
              f"{size / 1e3:.1f} kB")
        print(f"coverage chunk: work {statistics.median(work) * 1e3:.1f} ms on one thread, "
              f"round trip without work {statistics.median(trips) * 1e3:.1f} ms: overhead "
              f"{statistics.median(trips) / statistics.median(work) * 100:.1f}% of the chunk")


def _study_columns(frame):
    from kelvora._study import _table_columns
    return _table_columns(frame)


if __name__ == "__main__":
    main()
