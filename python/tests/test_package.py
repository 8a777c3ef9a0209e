"""The package as its tools see it: the version of engine/version.h everywhere."""

import re

import kelvora
from kelvora import _core

from conftest import ROOT


def engine_version():
    header = (ROOT / "engine" / "version.h").read_text()
    return re.search(r'^#define KELVORA_VERSION "([0-9.]+)"$', header, re.M).group(1)


def test_version_is_the_engines():
    assert kelvora.__version__ == _core.__version__ == engine_version()
