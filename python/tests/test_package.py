"""The package as its tools see it: the version of engine/version.h, the result names of the
engine, and a type stub of the extension that declares what the extension has."""

import ast
import pathlib

import kelvora
from kelvora import _core
from kelvora._results import BUNDLE_MEMBERS

from conftest import TWO_AFC, engine_version


def test_version_is_the_engines():
    assert kelvora.__version__ == _core.__version__ == engine_version()


def test_a_bundle_holds_every_member_the_engine_writes():
    f = kelvora.fit(TWO_AFC, runs=12, seed=5, do_bootstrap_t=True, calibrate=4,
                    posterior="grid", profile=True)
    members = ("est", "sim", "cpe", "deriv", "lff", "bc", "acc", "lims", "quant", "t1", "t2",
               "tlims", "clims", "clevels", "ccensored", "post", "plims")
    assert BUNDLE_MEMBERS == members
    assert [m for m in members if getattr(f.params, m) is None] == []
    assert f.thresholds.clims.shape == (len(f.conf), len(f.cuts))
    assert f.thresholds.tlims.shape == (len(f.conf), len(f.cuts))


def stub():
    return ast.parse((pathlib.Path(kelvora.__file__).parent / "_core.pyi").read_text())


def pybind_parameters(function):
    """The parameter names of a pybind11 function, from the signature it documents first."""
    signature = function.__doc__.splitlines()[0]
    inside = signature[signature.index("(") + 1:signature.rindex(") ->")]
    names, depth, start = [], 0, 0
    for i, c in enumerate(inside + ","):
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        elif c == "," and depth == 0:
            part = inside[start:i].strip()
            if part:
                names.append(part.split(":")[0].strip())
            start = i + 1
    return names


def test_the_stub_declares_exactly_what_the_extension_has():
    assert (pathlib.Path(kelvora.__file__).parent / "py.typed").is_file()
    declared = {}
    for node in stub().body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            declared[node.name] = node
        elif isinstance(node, (ast.AnnAssign, ast.Assign)):
            target = node.target if isinstance(node, ast.AnnAssign) else node.targets[0]
            declared[target.id] = node
    # Names of the stub's own (type aliases) begin with one underscore.
    declared = {n: d for n, d in declared.items() if n.startswith("__") or not n.startswith("_")}
    present = {n for n in dir(_core) if not n.startswith("_")} | {"__version__"}
    assert sorted(declared) == sorted(present)
    for name, node in declared.items():
        if isinstance(node, ast.FunctionDef):
            a = node.args
            stubbed = [p.arg for p in a.posonlyargs + a.args + a.kwonlyargs]
            assert stubbed == pybind_parameters(getattr(_core, name)), name
