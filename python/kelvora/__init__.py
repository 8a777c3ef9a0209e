"""kelvora: psychometric functions fitted and bootstrapped by the kelvora engine.

    import kelvora
    f = kelvora.fit(data, shape="Weibull", n_intervals=2, runs=999)
    print(f)             # parameters, thresholds, slopes with their limits; goodness of fit
    f.plot()             # needs matplotlib (pip install "kelvora[plot]")
"""

from ._core import __version__
from ._coverage import Coverage, coverage
from ._errors import KelvoraError, KelvoraWarning
from ._fit import Fit, fit, load_job, selftest
from ._results import Bundle
from ._study import Study, study

__all__ = ["fit", "study", "coverage", "selftest", "load_job", "Fit", "Study", "Coverage",
           "Bundle", "KelvoraError", "KelvoraWarning"]
