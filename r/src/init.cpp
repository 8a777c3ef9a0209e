// Registration of the package's native routines.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" {
// Gives R the package's native entry points: each is declared with C linkage, listed in a table
// with its argument count, and registered when R loads the library. The cast to DL_FUNC hides a
// changed signature from the compiler, so a declaration and its row must change together.
SEXP kelvora_run_job(SEXP prefs, SEXP data);
SEXP kelvora_prefs_have_key(SEXP prefs, SEXP key);
SEXP kelvora_curve(SEXP prefs, SEXP params, SEXP x);
SEXP kelvora_run_study(SEXP frame, SEXP roles, SEXP by, SEXP within, SEXP prefs,
                       SEXP parallel, SEXP joint);
SEXP kelvora_split_study(SEXP frame, SEXP roles, SEXP by, SEXP within, SEXP prefs, SEXP joint,
                         SEXP chunkSize);
SEXP kelvora_run_study_chunk(SEXP chunk, SEXP parallel);
SEXP kelvora_merge_study(SEXP pieces);
SEXP kelvora_pool_trials(SEXP frame, SEXP roles);
SEXP kelvora_deviance_residuals(SEXP correct, SEXP trials, SEXP psi);
SEXP kelvora_quiet_host();
SEXP kelvora_format_numbers(SEXP x);
SEXP kelvora_result_names();

// R checks the number of .Call arguments against the count in each row. The null row ends the
// table, since no length is passed.
static const R_CallMethodDef kCallMethods[] = {
    {"kelvora_run_job", (DL_FUNC)&kelvora_run_job, 2},
    {"kelvora_prefs_have_key", (DL_FUNC)&kelvora_prefs_have_key, 2},
    {"kelvora_curve", (DL_FUNC)&kelvora_curve, 3},
    {"kelvora_run_study", (DL_FUNC)&kelvora_run_study, 7},
    {"kelvora_split_study", (DL_FUNC)&kelvora_split_study, 7},
    {"kelvora_run_study_chunk", (DL_FUNC)&kelvora_run_study_chunk, 2},
    {"kelvora_merge_study", (DL_FUNC)&kelvora_merge_study, 1},
    {"kelvora_pool_trials", (DL_FUNC)&kelvora_pool_trials, 2},
    {"kelvora_deviance_residuals", (DL_FUNC)&kelvora_deviance_residuals, 3},
    {"kelvora_quiet_host", (DL_FUNC)&kelvora_quiet_host, 0},
    {"kelvora_format_numbers", (DL_FUNC)&kelvora_format_numbers, 1},
    {"kelvora_result_names", (DL_FUNC)&kelvora_result_names, 0},
    {nullptr, nullptr, 0}};

// R looks this function up by name, R_init_ plus the library's name, on loading.
void R_init_kelvora(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, kCallMethods, nullptr, nullptr);
  // With FALSE, .Call by name finds the registered routines only, not other exported symbols.
  R_useDynamicSymbols(dll, FALSE);
}
}
