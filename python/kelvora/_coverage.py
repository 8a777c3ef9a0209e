"""kelvora.coverage: how often a job's confidence limits hold a known truth, for its design."""

from __future__ import annotations

import os
from typing import Any, Optional, Union

from . import _core
from ._cluster import coverage_on_executor
from ._data import as_matrix
from ._errors import KelvoraError
from ._fit import job_text, load_job
from ._study import _frame


class Coverage:
    """The coverage check of one design.

    coverage: one row per quantity (free parameters, thresholds and slopes at every cut),
    interval kind (percentile, bca, bootstrap_t, calibrated) and symmetric pair of #conf
    levels: the shares of experiments whose limits held the truth (coverage), lay above it
    (below: the truth below the lower limit), below it (above) or were NaN, and the Monte
    Carlo standard error of the coverage. estimates: the truth, mean, bias and RMS error of
    every estimate. experiments, failed, seed, truth (alpha, beta, gamma, lambda) and
    failures [(message, count)] describe the run.
    """

    def __init__(self, report):
        self.experiments = report["experiments"]
        self.failed = report["failed"]
        self.seed = report["seed"]
        self.truth = tuple(report["truth"])
        self.failures = [tuple(f) for f in report["failures"]]
        self.coverage = _frame(report["coverage"])
        self.estimates = _frame(report["estimates"])

    def __repr__(self) -> str:
        return (f"<kelvora.Coverage: {self.experiments} experiments, {self.failed} failed, "
                f"seed {self.seed}, {len(self.coverage)} intervals>")


def coverage(job: Union[str, "os.PathLike[str]", None] = None, data: Any = None, *,
             experiments: int = 1000, threads: Optional[int] = None,
             executor: Any = None, chunk_size: Optional[int] = None, progress: bool = True,
             **options: Any) -> Coverage:
    """Simulates `experiments` experiments of the job's design from a known truth (its
    gen_params, else its fit to the data), fits and bootstraps each exactly as the job says,
    and returns a Coverage. job: a job file's path, or preference text ("#shape Weibull
    ..."); data: an R x 3 array when the job holds no #DATA; every other keyword is a
    preference key (runs=499, calibrate=49, ...), winning over the job's. threads: experiments
    run at once (default: one per core; with an executor, in each chunk, default 1). The
    same seed gives the same tables for every number of threads.
    executor: a concurrent.futures.Executor or a dask.distributed Client: the experiments run
    there in chunks of chunk_size experiments (default: about 64 chunks of 1 to 16), with the
    same tables as without it; a chunk that fails is run once more, and if it fails again its
    experiments are counted as failed with the reason. progress: a tqdm bar over the chunks
    where tqdm is installed, else one INFO record per chunk on the "kelvora" logger.
    """
    if isinstance(job, os.PathLike) or (isinstance(job, str) and not job.lstrip().startswith("#")
                                        and os.path.exists(job)):
        job = load_job(job)
    experiments = int(experiments)
    if not 1 <= experiments <= 100_000_000:
        raise ValueError("experiments must be from 1 to 100000000")
    threads = 0 if threads is None else int(threads)
    if not 0 <= threads <= 1024:
        raise ValueError("threads must be from 0 (one per core) to 1024")
    matrix = None
    if data is not None:
        matrix, layout = as_matrix(data)
        if layout is not None and "matrix_format" not in options:
            options = dict(options, matrix_format=layout)
    prefs = job_text(job, options)
    if executor is None:
        ok, error, report = _core.coverage(prefs, matrix, experiments, threads)
    else:
        ok, error, report = coverage_on_executor(prefs, matrix, experiments, executor,
                                                 chunk_size, threads or 1, progress)
    if not ok:
        raise KelvoraError(error)
    return Coverage(report)


__all__ = ["coverage", "Coverage"]
