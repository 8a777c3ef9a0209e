"""The layering holds: violations of each kind are refused, by the compiler where it sees
them and by scripts/check-layers where it does not.

    check_layers_test.py CHECK_LAYERS LAYER_VIEWS CXX
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK_LAYERS, VIEWS, CXX = sys.argv[1:4]


def read_views():
    views = {}
    for line in pathlib.Path(VIEWS).read_text().splitlines():
        folder, _, dirs = line.partition("\t")
        views.setdefault(folder, []).extend(d for d in dirs.split(";") if d)
    return views


class CompilerRefusesIncludesNotBelow(unittest.TestCase):
    """Each folder compiles with the include directories of its target (from the views)."""

    CASES = [
        # folder, include, compiles
        ("fit", "records/records.h", True),
        ("runtime", "host/mex_api.h", True),
        ("jobs", "host/embedded/embedded.h", True),
        ("fit", "stats/refit.h", False),             # a layer above
        ("study", "coverage/coverage.h", False),     # a layer beside
        ("jobs", "cli/job.h", False),                # the program's own header
        ("engine", "host/embedded/embedded.h", False),  # the embedded host below the job runner
        ("tests/fit", "stats/refit.h", False),       # the tests of a layer stay in it
    ]

    def test_includes(self):
        views = read_views()
        for folder, header, compiles in self.CASES:
            with self.subTest(folder=folder, header=header), \
                 tempfile.TemporaryDirectory() as where:
                # Compiled in an empty folder: quoted includes look in the current one first.
                source = pathlib.Path(where, "planted.cpp")
                source.write_text(f'#include "{header}"\n')
                flags = [f"-I{d}" for d in views[folder]]
                run = subprocess.run([CXX, "-std=c++20", "-fsyntax-only", *flags, source],
                                     capture_output=True, text=True, cwd=where)
                if compiles:
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    self.assertNotEqual(run.returncode, 0)
                    self.assertRegex(run.stderr, f"{header}.*(No such file|not found)")


class ScriptRefusesWhatTheCompilerCannotSee(unittest.TestCase):
    """Planted files, one include each, checked against the views of the real build."""

    PLANTED = [
        # file, include, the script's report ("" when the include is sound)
        ("fit/relative.h", '"../records/records.h"',
         '"../records/records.h" reaches past the include trees: name it "folder/file.h"'),
        ("fit/angle.h", "<records/records.h>",
         '<records/records.h> is a header of this project: include it as "records/records.h"'),
        ("fit/subfolder.h", '"fit/detail/search.h"',
         '"fit/detail/search.h" is in a subfolder, which is no layer: a header sits in its '
         "layer's folder"),
        ("stats/host.h", '"host/mex_api.h"',
         "stats/ reaches the host only through runtime/ and bridge/"),
        ("stats/embedded.h", '"host/embedded/host_api.h"',
         "stats/ must not know the embedded host"),
        # What the compiler refuses too, in a header that no source includes.
        ("fit/upward.h", '"stats/refit.h"', "fit/ cannot see stats/refit.h: stats/ is not below it"),
        ("jobs/program.h", '"cli/job.h"', "jobs/ cannot see cli/job.h: cli/ is not below it"),
        ("fit/missing.h", '"records/nothing.h"',
         "fit/ cannot see records/nothing.h: records/ is not below it (no such header)"),
        # Sound includes.
        ("fit/sound.h", '"records/records.h"', ""),
        ("engine/sound.h", '"host/mex_api.h"', ""),
        ("jobs/sound.h", '"host/embedded/embedded.h"', ""),
        ("tests/study/sound.cpp", '"cli/cli_support.h"', ""),  # tests/cli/, the tests' own
        ("fit/bare.h", '"mex.h"', ""),
        ("fit/system.h", "<vector>", ""),
    ]

    def test_planted(self):
        with tempfile.TemporaryDirectory() as root:
            expected = []
            for name, include, report in self.PLANTED:
                path = pathlib.Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(f"// planted\n#include {include}\n")
                if report:
                    expected.append(f"{name}:2: {report}")
            run = subprocess.run([sys.executable, CHECK_LAYERS, VIEWS, root],
                                 capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(sorted(lines[:-1]), sorted(expected))
        self.assertEqual(lines[-1], f"check-layers: {len(expected)} include(s) against the layering")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
