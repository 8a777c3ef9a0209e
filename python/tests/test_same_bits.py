"""Every result of kelvora.fit equals the command-line program's, bit for bit."""

import pytest

import kelvora
from conftest import EXAMPLES, TWO_AFC, assert_same_bits, read_job

EXAMPLE_JOBS = sorted(EXAMPLES.glob("*.job"))
BUNDLE_KEYS = (("params", "write_pa"), ("thresholds", "write_th"), ("slopes", "write_sl"),
               ("gof", "write_st"))
MEMBERS = [m for m in kelvora.Bundle.__slots__ if m != "name"]


def assert_all_results_match(fit, expected):
    for name, values in expected.items():
        assert name in fit.results, f"{name} is missing from the Python results"
        assert_same_bits(fit.results[name], values, name)


@pytest.mark.parametrize("job", EXAMPLE_JOBS, ids=lambda p: p.name)
def test_examples_from_keywords_and_from_job_text(job, run_cli):
    expected = run_cli(job)
    options, data = read_job(job)
    from_keywords = kelvora.fit(data, **options)
    assert_all_results_match(from_keywords, expected)
    # The bundles the examples write under their own names are the Fit's bundles.
    for attribute, key in BUNDLE_KEYS:
        if key in options:
            bundle = getattr(from_keywords, attribute)
            for member in MEMBERS:
                name = f"{options[key]}.{member}"
                if name in expected:
                    assert_same_bits(getattr(bundle, member), expected[name], name)
    for output in ("est", "stats", "sim", "simstats", "ldot"):
        assert_same_bits(getattr(from_keywords, output), expected[output], output)
    assert_all_results_match(kelvora.fit(prefs=kelvora.load_job(job)), expected)


ALL_BUNDLES = {"shape": "Weibull", "n_intervals": 2, "runs": 199, "seed": 11,
               "cuts": [0.3, 0.5, 0.7], "conf": [0.025, 0.159, 0.841, 0.975],
               "do_bootstrap_t": True, "lambda_prior": "cosine 0 0.06"}
WRITE_KEYS = ("#write_pa pa\n#write_th th\n#write_sl sl\n#write_st st\n#write_fisher fi\n"
              "#write_cov cv\n#write_random_seed seed\n#write_in_region reg\n"
              "#write_sens_params sens\n#write_y_sim ys\n#write_r_sim rs")


@pytest.fixture(scope="module")
def all_bundles_job(tmp_path_factory):
    path = tmp_path_factory.mktemp("job") / "all_bundles.job"
    lines = ["#shape Weibull", "#n_intervals 2", "#runs 199", "#random_seed 11",
             "#cuts 0.3 0.5 0.7", "#conf 0.025 0.159 0.841 0.975", "#do_bootstrap_t TRUE",
             "#lambda_prior cosine 0 0.06", WRITE_KEYS, "#data"]
    lines += [" ".join(repr(v) for v in row) for row in TWO_AFC.tolist()]
    path.write_text("\n".join(lines) + "\n")
    return path


def test_every_bundle_member_equals_the_programs(all_bundles_job, run_cli):
    expected = run_cli(all_bundles_job)
    # No write keys on the Python side: the bundles come from the front end's own keys.
    fit = kelvora.fit(TWO_AFC, matrix_format="xrw", **ALL_BUNDLES)
    for attribute, prefix in (("params", "pa"), ("thresholds", "th"), ("slopes", "sl"),
                              ("gof", "st")):
        bundle = getattr(fit, attribute)
        for member in MEMBERS:
            name = f"{prefix}.{member}"
            if name in expected:
                assert_same_bits(getattr(bundle, member), expected[name], name)
            else:
                assert getattr(bundle, member) is None, f"{attribute}.{member} should be absent"
    assert fit.params.t1 is not None and fit.gof.deriv is None
    for attribute, name in (("fisher", "fi"), ("cov", "cv")):
        assert_same_bits(getattr(fit, attribute), expected[name], attribute)
    assert fit.seed == 11 == int(expected["seed"][0, 0])
    for output in ("est", "stats", "sim", "simstats", "ldot"):
        assert_same_bits(getattr(fit, output), expected[output], output)
    # And with the write keys given by the user, every named result matches as well.
    assert_all_results_match(kelvora.fit(TWO_AFC, prefs=WRITE_KEYS, matrix_format="xrw",
                                         **ALL_BUNDLES), expected)
