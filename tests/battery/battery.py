"""The bad-input battery in Python, against the kelvora package on PYTHONPATH. The cases come
from the JSON file named by the first argument (written by the C++ battery from its table):
self_test_rows, and cases with name, source ("data", "text", "matrix", "job"), text, rows,
error, warning (texts as lists of bytes).

Each row must raise kelvora.KelvoraError with the engine's message (or give its warning as a
kelvora.KelvoraWarning) and return nothing. Then 1000 failing calls in a row must leave
resident memory flat and a good job must still give the estimate of a fresh one. Prints
"FAIL name: reason" lines and the figures; exits with status 1 on any failure.
"""

import json
import os
import sys
import tempfile
import warnings

import numpy as np

import kelvora


def text(values):
    """The bytes as str; None when they are not UTF-8, which a Python str cannot carry."""
    try:
        return bytes(values).decode("utf-8")
    except UnicodeDecodeError:
        return None


def numbers(values):
    special = {"NaN": np.nan, "Inf": np.inf, "-Inf": -np.inf}
    return np.array([special.get(v, v) if isinstance(v, str) else v for v in values], dtype=float)


def call(case, self_test):
    source = case["source"]
    if source == "job":
        with tempfile.NamedTemporaryFile("w", suffix=".job", delete=False) as f:
            f.write(case["text"])
        try:
            return kelvora.fit(prefs=kelvora.load_job(f.name))
        finally:
            os.unlink(f.name)
    data = {"data": self_test, "text": None,
            "matrix": numbers(case["rows"]).reshape(-1, 3)}[source]
    return kelvora.fit(data, prefs=case["text"])


def resident_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main(path):
    table = json.load(open(path))
    self_test = numbers(table["self_test_rows"]).reshape(-1, 3)
    failures, ran, skipped, failing = 0, 0, 0, []
    for raw in table["cases"]:
        case = {k: text(v) if isinstance(v, list) and k in ("name", "text", "error", "warning")
                else v for k, v in raw.items()}
        if None in (case["name"], case["text"], case["error"], case["warning"]):
            skipped += 1
            continue
        ran += 1
        name = case["name"]
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                result, message = call(case, self_test), None
            except kelvora.KelvoraError as e:
                result, message = None, str(e)
            except Exception as e:  # anything else is a fault of the front end
                result, message = None, f"{type(e).__name__}: {e}"
                print(f"FAIL {name}: raised {message}")
                failures += 1
                continue
        given = [str(w.message) for w in caught if issubclass(w.category, kelvora.KelvoraWarning)]
        if case["error"]:
            failing.append(case)
            if message != case["error"]:
                print(f"FAIL {name}: error {message!r}, expected {case['error']!r}")
                failures += 1
            if result is not None:
                print(f"FAIL {name}: a result came back from a failed call")
                failures += 1
        elif message is not None:
            print(f"FAIL {name}: unexpected error {message!r}")
            failures += 1
        if case["warning"] and case["warning"] not in given:
            print(f"FAIL {name}: no warning {case['warning']!r} (got {given})")
            failures += 1

    good = kelvora.fit(self_test, prefs="#VERBOSE false").est.copy()
    before = resident_kb()
    for i in range(1000):
        case = failing[i % len(failing)]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                call(case, self_test)
            except kelvora.KelvoraError:
                pass
    grown = resident_kb() - before
    print(f"survival: 1000 failing calls, resident memory {before} kB before, "
          f"{grown:+d} kB after")
    if grown > 4096:
        print(f"FAIL survival: resident memory grew by {grown} kB")
        failures += 1
    after = kelvora.fit(self_test, prefs="#VERBOSE false").est
    if not np.array_equal(after.view(np.uint64), good.view(np.uint64)):
        print("FAIL survival: the good job gives another estimate after the failing calls")
        failures += 1
    print(f"battery: {ran} rows run, {skipped} skipped (bytes that are not UTF-8), "
          f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
