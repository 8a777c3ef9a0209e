// Values of a job's psychometric function at chosen stimulus levels, for front ends that
// draw the fitted curve: the shape the job's preference text selects, with given parameters.
#pragma once

#include <string>
#include <vector>

namespace kelvora::jobs {

// psi(x) = gamma + (1 - gamma - lambda) F(x; alpha, beta) at every x, F being the shape that
// `prefs` names with #shape (logistic when it names none); `params` holds alpha, beta,
// gamma, lambda. False with `error` set (the engine's message) when the shape is unknown or
// the parameters are not legal for it.
bool PsiCurve(const std::string& prefs, const double params[4], const std::vector<double>& x,
              std::vector<double>* psi, std::string* error);

// True when the preference text has an entry for `key` (case ignored), as the engine reads it.
bool PrefsHaveKey(const std::string& prefs, const std::string& key);

}  // namespace kelvora::jobs
