"""The tutorial in docs/python.md runs as written and makes its figure."""

import re

import pytest

from conftest import ROOT

pytest.importorskip("matplotlib")
pytest.importorskip("pandas")


def test_tutorial_code_runs(tmp_path, monkeypatch):
    text = (ROOT / "docs" / "python.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", text, flags=re.S)
    assert len(blocks) >= 4
    monkeypatch.chdir(tmp_path)
    namespace = {}
    for block in blocks:
        exec(compile(block, "docs/python.md", "exec"), namespace)
    assert (tmp_path / "two_conditions.png").stat().st_size > 10000
    difference = namespace["difference"]
    # Condition B's observer has the higher threshold: the difference is positive.
    assert len(difference) == 1 and difference.difference.iloc[0] > 0
    # With 39 runs every NaN limit says why, and no p is below 2 / 40.
    few = namespace["few"]
    assert few.thresholds.nan.str.startswith("beyond-runs: quant_0.023, quant_0.977").all()
    assert few.comparisons.p_two_sided.min() >= 2 / 40
    assert "\n  NaN in 3 rows: beyond-runs: quant_0.023, quant_0.977\n" in str(few)
    assert list(few.fits.status) == ["ok", "ok"]
