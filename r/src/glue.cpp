// The R side of kelvora: converts R arguments into a job for the engine's job runner and its
// outcome back into R values. Nothing here computes anything; R code builds the preference
// text, and turns the outcome into R errors, warnings and messages once every C++ frame of
// the call has returned.
#include <Rcpp.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "jobs/prefs_keys.h"
#include "jobs/run_job.h"

namespace {

std::string OneString(SEXP value, const char* what) {
  if (TYPEOF(value) != STRSXP || Rf_length(value) != 1 || STRING_ELT(value, 0) == NA_STRING)
    throw std::invalid_argument(std::string(what) + " must be one string");
  return CHAR(STRING_ELT(value, 0));
}

Rcpp::NumericMatrix ToMatrix(const kelvora::jobs::NamedArray& a) {
  Rcpp::NumericMatrix m(static_cast<int>(a.rows), static_cast<int>(a.cols));
  std::copy(a.data.begin(), a.data.end(), m.begin());
  return m;
}

Rcpp::List OutcomeToList(const kelvora::jobs::JobOutcome& outcome) {
  Rcpp::List results(outcome.results.size());
  Rcpp::CharacterVector names(outcome.results.size());
  for (size_t i = 0; i < outcome.results.size(); ++i) {
    results[i] = ToMatrix(outcome.results[i]);
    names[i] = outcome.results[i].name;
  }
  results.attr("names") = names;
  return Rcpp::List::create(
      Rcpp::Named("ok") = outcome.ok, Rcpp::Named("error") = outcome.error,
      Rcpp::Named("results") = results, Rcpp::Named("console") = outcome.console,
      Rcpp::Named("warnings") = Rcpp::wrap(outcome.warnings));
}

}  // namespace

// One job: preference text and an R x 3 double matrix (or NULL). The engine's failures come
// back in the list (ok = FALSE, error), never as a jump out of C++ code.
extern "C" SEXP kelvora_run_job(SEXP prefs, SEXP data) {
  BEGIN_RCPP
  kelvora::jobs::JobInput input;
  input.prefs = OneString(prefs, "prefs");
  if (!Rf_isNull(data)) {
    Rcpp::NumericMatrix m(data);
    if (m.ncol() != 3) throw std::invalid_argument("data must have three columns");
    input.rows = static_cast<size_t>(m.nrow());
    input.data.assign(m.begin(), m.end());
  }
  const kelvora::jobs::JobOutcome outcome = kelvora::jobs::RunJob(input);
  return OutcomeToList(outcome);
  END_RCPP
}

extern "C" SEXP kelvora_prefs_have_key(SEXP prefs, SEXP key) {
  BEGIN_RCPP
  return Rcpp::wrap(
      kelvora::jobs::PrefsHaveKey(OneString(prefs, "prefs"), OneString(key, "key")));
  END_RCPP
}

// Numbers as option text: the shortest decimal that reads back to the same double, and NaN,
// Inf and -Inf as the engine spells them.
extern "C" SEXP kelvora_format_numbers(SEXP x) {
  BEGIN_RCPP
  const Rcpp::NumericVector values(x);
  Rcpp::CharacterVector out(values.size());
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (std::isnan(v)) {
      out[i] = "NaN";
    } else if (std::isinf(v)) {
      out[i] = v > 0 ? "Inf" : "-Inf";
    } else {
      char buffer[32];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
      out[i] = std::string(buffer, end);
    }
  }
  return out;
  END_RCPP
}

// The embedded host prints to the terminal by default; in R the text is collected and given
// to R's own message and warning functions instead.
extern "C" SEXP kelvora_quiet_host() {
  BEGIN_RCPP
  kelvora::embedded::setConsoleSink(nullptr);
  kelvora::embedded::setWarningSink(nullptr);
  return R_NilValue;
  END_RCPP
}
