"""The program's JSON is JSON: texts with quotes, backslashes, line breaks, tabs and non-ASCII
letters come back whole through Python's own reader."""

import csv
import json
import subprocess

NAMES = ['say "hi"', "C:\\data", "two\nlines", "tab\there", "caf\u00e9 \u2192 \U0001f600"]


def test_study_json_gives_back_every_group_name(cli, tmp_path):
    table = tmp_path / "names.csv"
    with open(table, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f)
        out.writerow(["subject", "level", "response"])
        for name in NAMES:
            for level in range(1, 7):
                out.writerows([name, level, int(k < level + 1)] for k in range(8))
    run = subprocess.run([cli, "study", str(table), "--json", "--x", "level", "--correct",
                          "response", "--by", "subject", "-e", "#runs 0\n#random_seed 1"],
                         capture_output=True, check=True)
    tables = json.loads(run.stdout.decode("utf-8"))
    assert [row["subject"] for row in tables["fits"]] == NAMES
