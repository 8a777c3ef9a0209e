"""Studies and coverage checks on an executor: chunks of groups or experiments run on the
workers of any concurrent.futures.Executor (a ProcessPoolExecutor, the executor of a
dask.distributed Client, or the Client itself), each retried once when it fails, and merged
by the engine into what one run gives."""

from __future__ import annotations

import concurrent.futures as cf
import logging
import threading
from typing import Any, Callable, Optional, Sequence

from . import _core

log = logging.getLogger("kelvora")


# What the workers run: functions of the package, so that every executor sends them by name
# and a worker needs nothing but kelvora. `attempt` is not used: it makes a second try a call
# of its own for executors that keep the outcome of a call by its arguments (dask does).
def study_chunk(chunk: bytes, threads: int, attempt: int) -> tuple:
    return _core.study_run_chunk(chunk, threads,
                                 threading.current_thread() is threading.main_thread())


def coverage_chunk(prefs: str, data: Any, experiments: int, part: int, parts: int, threads: int,
                   attempt: int) -> tuple:
    return _core.coverage_share(prefs, data, experiments, part, parts, threads)


def check_executor(executor: Any) -> Any:
    """The concurrent.futures executor to submit to: a dask.distributed Client hands out its
    own; anything else must have submit()."""
    if type(executor).__module__.split(".")[0] == "distributed" and \
            hasattr(executor, "get_executor"):
        return executor.get_executor()
    if not callable(getattr(executor, "submit", None)):
        raise TypeError("executor must be a concurrent.futures.Executor or a "
                        f"dask.distributed.Client, got {type(executor).__name__}")
    return executor


def check_chunk_size(chunk_size: Optional[int]) -> int:
    if chunk_size is None:
        return 0
    if isinstance(chunk_size, bool) or not isinstance(chunk_size, int) or chunk_size < 1:
        raise ValueError("chunk_size must be a whole number, at least 1 (None: the default)")
    return chunk_size


class _Progress:
    """Chunks done: a tqdm bar where tqdm is installed, else one INFO record per chunk."""

    def __init__(self, total: int, what: str, show: bool):
        self._what, self._total, self._done, self._show = what, total, 0, show
        self._bar = None
        if show:
            try:
                from tqdm.auto import tqdm
            except ImportError:
                tqdm = None
            if tqdm is not None:
                self._bar = tqdm(total=total, desc=what, unit="chunk")

    def update(self) -> None:
        self._done += 1
        if self._bar is not None:
            self._bar.update(1)
        elif self._show:
            log.info("%s: %d of %d chunks done", self._what, self._done, self._total)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()


def run_chunks(executor: Any, fn: Callable, calls: Sequence[tuple], what: str, progress: bool,
               check: Optional[Callable[[Any], None]] = None) -> tuple[list, list[str]]:
    """Runs fn(*call, attempt) for every call on the executor, all submitted at once. Returns
    the results and, per call, "" or why it gave none: a call that raises (its worker died, or
    the executor failed it) is submitted once more, and its failure is the second exception.
    An executor that refuses a call (a ProcessPoolExecutor whose worker died is broken for
    good) gets no more: every call it has not finished is reported as such, and one warning
    says so. check(result) may raise to end the whole run (the calls still pending are
    cancelled)."""
    n = len(calls)
    results: list = [None] * n
    failures = [""] * n
    tries = [0] * n
    pending: dict = {}
    broken: list[BaseException] = []  # the executor's refusal, once it refuses work
    unfinished_chunks: list[int] = []
    bar = _Progress(n, what, progress)

    def described(error: BaseException) -> str:
        return f"{type(error).__name__}: {error}"

    def failed(k: int, error: BaseException) -> None:
        failures[k] = f"its chunk ({k + 1} of {n}) failed twice: {described(error)}"
        log.warning("%s: chunk %d of %d failed twice (%s)", what, k + 1, n, described(error))
        bar.update()

    def unfinished(k: int) -> None:
        unfinished_chunks.append(k)
        failures[k] = (f"its chunk ({k + 1} of {n}) did not finish: the executor broke "
                       f"({described(broken[0])})")
        bar.update()

    def submit(k: int) -> bool:
        """Whether the call went to the executor; if not, it is reported unfinished."""
        if not broken:
            try:
                pending[executor.submit(fn, *calls[k], tries[k] + 1)] = k
                tries[k] += 1
                return True
            except Exception as error:
                broken.append(error)
        unfinished(k)
        return False

    try:
        for k in range(n):
            submit(k)
        while pending:
            done, _ = cf.wait(list(pending), return_when=cf.FIRST_COMPLETED)
            for future in done:
                k = pending.pop(future)
                try:
                    results[k] = future.result()
                except Exception as error:
                    if tries[k] >= 2:
                        failed(k, error)
                    elif submit(k):
                        log.warning("%s: chunk %d of %d failed (%s): running it again",
                                    what, k + 1, n, described(error))
                    continue
                if check is not None:
                    check(results[k])
                bar.update()
    finally:
        for future in pending:
            future.cancel()
        bar.close()
    if broken:
        log.warning("%s: the executor broke (%s): %d of %d chunks did not finish; a new "
                    "executor can run them", what, described(broken[0]),
                    len(unfinished_chunks), n)
    return results, failures


def study_on_executor(table: Any, source: str, settings: Any, executor: Any,
                      chunk_size: Optional[int], threads: int, progress: bool) -> tuple:
    """(ok, error, result) of a study, as _core.run_study gives it, from chunks of its groups
    run on the executor with `threads` threads each."""
    executor = check_executor(executor)
    ok, error, split = _core.study_split(table, source, settings, check_chunk_size(chunk_size))
    if not ok:
        return ok, error, None
    chunks = split["chunks"]
    outcomes, failures = _run_refusable(executor, study_chunk, [(c, threads) for c in chunks],
                                        "kelvora.study", progress)
    if outcomes is None:
        return False, failures[0], None
    pieces = [(f"chunk {k + 1} of {len(chunks)}", chunks[k] if failures[k] else outcomes[k][2],
               failures[k]) for k in range(len(chunks))]
    return _core.study_merge(pieces)


def coverage_on_executor(prefs: str, matrix: Any, experiments: int, executor: Any,
                         chunk_size: Optional[int], threads: int, progress: bool) -> tuple:
    """(ok, error, report) of a coverage check, as _core.coverage gives it, from chunks of
    its experiments run on the executor with `threads` threads each. A job the check cannot
    use is the error of its first chunk to finish."""
    executor = check_executor(executor)
    parts = _core.chunks_of(experiments, check_chunk_size(chunk_size))
    calls = [(prefs, matrix, experiments, k, parts, threads) for k in range(1, parts + 1)]
    outcomes, failures = _run_refusable(executor, coverage_chunk, calls, "kelvora.coverage",
                                        progress)
    if outcomes is None:
        return False, failures[0], None
    pieces = [(f"chunk {k} of {parts}", b"" if failures[k - 1] else outcomes[k - 1][2],
               failures[k - 1], k, parts) for k in range(1, parts + 1)]
    return _core.coverage_merge(pieces)


class _Refused(Exception):
    """A chunk's work was refused: the same for every chunk, so the run ends."""


def _run_refusable(executor: Any, fn: Callable, calls: Sequence[tuple], what: str,
                   progress: bool) -> tuple:
    """run_chunks of calls that give (ok, error, share): (None, [error]) as soon as one is not
    ok (a study or job refused: every chunk would say the same), else the outcomes and
    failures."""
    refused: list[str] = []

    def check(outcome: tuple) -> None:
        if not outcome[0]:
            refused.append(outcome[1])
            raise _Refused()

    try:
        return run_chunks(executor, fn, calls, what, progress, check)
    except _Refused:
        return None, refused
