"""Studies and coverage checks on executors: a dask.distributed LocalCluster of worker
processes, a ProcessPoolExecutor; the same bits as one local run, chunks that fail or whose
worker is killed, and the progress over chunks."""

import concurrent.futures as cf
import logging
import os
import signal
import sys

import cloudpickle
import numpy as np
import pytest
from dask.distributed import Client, LocalCluster

import kelvora
from conftest import EXAMPLES, ROOT

TRIALS = str(ROOT / "tests" / "data" / "study_trials.csv")
STUDY = dict(x="level", correct="response", by=["subject", "condition"], runs=19, seed=4)
JOINT = dict(x="level", correct="response", by="subject", conditions="condition",
             model="lambda=shared", compare="alpha=shared", runs=9, seed=4)
CHECK = dict(job=str(EXAMPLES / "2afc_bootstrap.job"), runs=19, experiments=9)

# The workers of the cluster get this module's fault functions by value.
cloudpickle.register_pickle_by_value(sys.modules[__name__])


def same_frames(a, b):
    """Two DataFrames alike to the last bit: columns, types, values, NaN included."""
    assert list(a.columns) == list(b.columns)
    for name in a.columns:
        x, y = a[name].to_numpy(), b[name].to_numpy()
        assert x.dtype == y.dtype, name
        if x.dtype == np.float64:
            assert x.view(np.uint64).tolist() == y.view(np.uint64).tolist(), name
        else:
            assert x.tolist() == y.tolist(), name


def same_study(a, b):
    for name in ("params", "thresholds", "slopes", "fits", "blocks", "comparisons", "models",
                 "model_comparisons", "coefficients"):
        x, y = getattr(a, name), getattr(b, name)
        assert (x is None) == (y is None), name
        if x is not None:
            same_frames(x, y)
    assert (a.seed, a.seed_given, a.groups) == (b.seed, b.seed_given, b.groups)
    assert a.summary() == b.summary()


def same_coverage(a, b):
    same_frames(a.coverage, b.coverage)
    same_frames(a.estimates, b.estimates)
    assert (a.experiments, a.failed, a.seed, a.truth, a.failures) == \
        (b.experiments, b.failed, b.seed, b.truth, b.failures)


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as c:
        yield c


@pytest.fixture(scope="module")
def local():
    return dict(study=kelvora.study(TRIALS, **STUDY), joint=kelvora.study(TRIALS, **JOINT),
                check=kelvora.coverage(**CHECK))


@pytest.mark.filterwarnings("ignore::kelvora.KelvoraWarning")
def test_a_local_cluster_gives_the_local_bits(client, local):
    # The Client itself, and the executor it hands out; chunks of one and of two units.
    same_study(kelvora.study(TRIALS, **STUDY, executor=client, chunk_size=1), local["study"])
    same_study(kelvora.study(TRIALS, **JOINT, executor=client.get_executor(), chunk_size=2),
               local["joint"])
    same_coverage(kelvora.coverage(**CHECK, executor=client, chunk_size=2), local["check"])


@pytest.mark.filterwarnings("ignore::kelvora.KelvoraWarning")
def test_a_process_pool_gives_the_local_bits(local):
    with cf.ProcessPoolExecutor(3) as pool:
        same_study(kelvora.study(TRIALS, **STUDY, executor=pool), local["study"])
        same_study(kelvora.study(TRIALS, **JOINT, executor=pool, chunk_size=1, jobs=2),
                   local["joint"])
        same_coverage(kelvora.coverage(**CHECK, executor=pool, chunk_size=4, threads=2),
                      local["check"])


# Faults of one chunk's worker, each once (the marker file says it happened) or always.
def _first(marker):
    try:
        os.close(os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        return True
    except FileExistsError:
        return False


def killed_after_the_work(marker, fn, *args):
    result = fn(*args)
    if _first(marker):
        os.kill(os.getpid(), signal.SIGKILL)
    return result


def raises_once(marker, fn, *args):
    if _first(marker):
        raise RuntimeError("injected fault")
    return fn(*args)


def raises_always(marker, fn, *args):
    raise RuntimeError("injected fault")


class OneFaultyChunk(cf.Executor):
    """Submits to `inner`; the calls of the second chunk go through `fault` first."""

    def __init__(self, inner, fault, marker):
        self.inner, self.fault, self.marker = inner, fault, marker
        self.first_calls = 0
        self.faulty = None

    def submit(self, fn, *args):
        chunk = args[:-1]
        if args[-1] == 1:  # the first attempt of a chunk: they come in order
            self.first_calls += 1
            if self.first_calls == 2:
                self.faulty = chunk
        if chunk == self.faulty:
            return self.inner.submit(self.fault, self.marker, fn, *args)
        return self.inner.submit(fn, *args)


@pytest.mark.filterwarnings("ignore::kelvora.KelvoraWarning")
def test_a_worker_killed_mid_chunk_is_replaced_and_the_bits_are_the_local_ones(client, local,
                                                                               tmp_path):
    marker = str(tmp_path / "killed")
    study = kelvora.study(TRIALS, **STUDY, chunk_size=1, executor=OneFaultyChunk(
        client.get_executor(), killed_after_the_work, marker))
    assert os.path.exists(marker)
    same_study(study, local["study"])
    marker = str(tmp_path / "killed-check")
    check = kelvora.coverage(**CHECK, chunk_size=3, executor=OneFaultyChunk(
        client.get_executor(), killed_after_the_work, marker))
    assert os.path.exists(marker)
    same_coverage(check, local["check"])


@pytest.mark.filterwarnings("ignore::kelvora.KelvoraWarning")
def test_a_process_pool_broken_by_a_killed_worker_fails_only_what_it_did_not_finish(local,
                                                                                   tmp_path,
                                                                                   caplog):
    # A ProcessPoolExecutor whose worker dies fails every call it holds and takes no more.
    # One worker runs the chunks in order: the first has finished when the second kills it.
    with caplog.at_level(logging.WARNING, "kelvora"):
        with cf.ProcessPoolExecutor(1) as pool:
            study = kelvora.study(TRIALS, **STUDY, chunk_size=1, executor=OneFaultyChunk(
                pool, killed_after_the_work, str(tmp_path / "killed")))
        with cf.ProcessPoolExecutor(1) as pool:
            check = kelvora.coverage(**CHECK, chunk_size=3, executor=OneFaultyChunk(
                pool, killed_after_the_work, str(tmp_path / "killed-check")))
    broke = "did not finish: the executor broke (BrokenProcessPool: "
    assert [g["key"] for g in study.groups] == [g["key"] for g in local["study"].groups]
    assert [g["ok"] for g in study.groups] == [True] + [False] * 5
    for k, group in enumerate(study.groups[1:], 2):
        assert group["error"].startswith(f"its chunk ({k} of 6) {broke}"), group["error"]
    first = local["study"].thresholds
    first = first[[key == study.groups[0]["key"] for key in zip(first.subject, first.condition)]]
    same_frames(study.thresholds.reset_index(drop=True), first.reset_index(drop=True))
    warnings = [r.getMessage() for r in caplog.records if "the executor broke" in r.getMessage()]
    assert len(warnings) == 2
    assert warnings[0].startswith("kelvora.study: the executor broke (BrokenProcessPool: ")
    assert warnings[0].endswith("): 5 of 6 chunks did not finish; a new executor can run them")
    # The experiments of the chunks not finished are counted as failed, with the reason.
    assert [(reason[:len("its chunk (2 of 3) ") + len(broke)], count)
            for reason, count in check.failures if broke in reason] == \
        [(f"its chunk ({k} of 3) {broke}", 3) for k in (2, 3)]
    assert check.failed == local["check"].failed + 6
    assert warnings[1].startswith("kelvora.coverage: the executor broke (BrokenProcessPool: ")
    assert warnings[1].endswith("): 2 of 3 chunks did not finish; a new executor can run them")


@pytest.mark.filterwarnings("ignore::kelvora.KelvoraWarning")
def test_a_failed_chunk_runs_again_then_fails_its_groups_only(local, tmp_path, caplog):
    with cf.ProcessPoolExecutor(2) as pool, caplog.at_level(logging.WARNING, "kelvora"):
        again = kelvora.study(TRIALS, **STUDY, chunk_size=2, executor=OneFaultyChunk(
            pool, raises_once, str(tmp_path / "once")))
        same_study(again, local["study"])
        assert "chunk 2 of 3 failed (RuntimeError: injected fault): running it again" in \
            caplog.text
        failed = kelvora.study(TRIALS, **STUDY, chunk_size=2, executor=OneFaultyChunk(
            pool, raises_always, str(tmp_path / "always")))
        check = kelvora.coverage(**CHECK, chunk_size=3, executor=OneFaultyChunk(
            pool, raises_always, str(tmp_path / "always")))
    reason = "its chunk (2 of 3) failed twice: RuntimeError: injected fault"
    assert [g["ok"] for g in failed.groups] == [True, True, False, False, True, True]
    assert [g["error"] for g in failed.groups[2:4]] == [reason, reason]
    assert list(failed.fits.status[2:4]) == [reason, reason]
    # The other groups' rows are those of the local run.
    lost = [g["key"] for g in failed.groups[2:4]]
    kept = local["study"].thresholds
    kept = kept[[key not in lost for key in zip(kept.subject, kept.condition)]]
    same_frames(failed.thresholds.reset_index(drop=True), kept.reset_index(drop=True))
    # The three experiments of chunk 2 are counted as failed, with the reason.
    assert check.failed == local["check"].failed + 3
    assert (reason, 3) in check.failures


def test_progress_over_chunks_on_the_logger_or_a_tqdm_bar(monkeypatch, caplog):
    with cf.ProcessPoolExecutor(2) as pool:
        with caplog.at_level(logging.INFO, "kelvora"):
            kelvora.coverage(**CHECK, executor=pool, chunk_size=3)
        done = [r.getMessage() for r in caplog.records if "chunks done" in r.getMessage()]
        assert done == [f"kelvora.coverage: {k} of 3 chunks done" for k in (1, 2, 3)]

        bars = []

        class Bar:
            def __init__(self, total, desc, unit):
                self.args, self.done, self.closed = (total, desc, unit), 0, False
                bars.append(self)

            def update(self, n):
                self.done += n

            def close(self):
                self.closed = True

        tqdm = type(sys)("tqdm.auto")
        tqdm.tqdm = Bar
        monkeypatch.setitem(sys.modules, "tqdm.auto", tqdm)
        kelvora.coverage(**CHECK, executor=pool, chunk_size=5)
        kelvora.coverage(**CHECK, executor=pool, chunk_size=5, progress=False)
    assert [(b.args, b.done, b.closed) for b in bars] == [((2, "kelvora.coverage", "chunk"), 2,
                                                          True)]


def test_what_an_executor_run_refuses():
    with cf.ThreadPoolExecutor(2) as pool:
        with pytest.raises(TypeError, match="executor must be a concurrent.futures.Executor"):
            kelvora.study(TRIALS, **STUDY, executor="cluster")
        for bad in (0, 1.5, True):
            with pytest.raises(ValueError, match="chunk_size must be a whole number"):
                kelvora.coverage(**CHECK, executor=pool, chunk_size=bad)
        # A study or job the engine refuses says so as it does without an executor.
        for run in (lambda **kw: kelvora.study(TRIALS, **dict(JOINT, model="beta=nonsense"), **kw),
                    lambda **kw: kelvora.coverage(**dict(CHECK, runs=0), **kw)):
            with pytest.raises(kelvora.KelvoraError) as local_error:
                run()
            with pytest.raises(kelvora.KelvoraError) as pool_error:
                run(executor=pool)
            assert str(pool_error.value) == str(local_error.value)
