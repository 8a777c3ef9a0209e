\name{kelvora_study}
\alias{kelvora_study}
\alias{print.kelvora_study}
\alias{plot.kelvora_study}
\title{Fit every group of an experiment and compare the conditions}
\description{
Pools the rows of a data frame (one row per trial, or per block) into blocks per group,
fits and bootstraps each group as one kelvora job, and gives tidy tables of the parameters,
thresholds, slopes, fits and blocks, and the differences between groups that differ in one
grouping column.
}
\usage{
kelvora_study(data, x, correct, trials = NULL, wrong = NULL, by = NULL, prefs = NULL, ...,
              shape, n_intervals, runs, seed, cuts, conf, threads, jobs = 0,
              verbose = TRUE)

\method{print}{kelvora_study}(x, digits = 4, ...)
\method{plot}{kelvora_study}(x, colour = utils::tail(x$by, 1), ...)
}
\arguments{
  \item{data}{a data frame.}
  \item{x}{for \code{kelvora_study}: the name of the column of stimulus levels; for the
    methods: a \code{kelvora_study}.}
  \item{correct}{the name of the column of outcomes: with neither \code{trials} nor
    \code{wrong}, one trial per row (1/0, TRUE/FALSE, yes/no, correct/incorrect); otherwise
    the number correct of the row's block.}
  \item{trials, wrong}{the name of the column of the number of trials, or of the number
    wrong, of each row's block (at most one of the two).}
  \item{by}{the names of the grouping columns; one fit per combination of their values.}
  \item{prefs, ..., shape, n_intervals, runs, seed, cuts, conf, threads}{the job's options,
    as for \code{\link{kelvora_fit}}; they apply to every group. \code{#data...},
    \code{#matrix_format} and \code{#write_...} keys are refused.}
  \item{jobs}{groups fitted at once (0: one per core); the results do not depend on it.}
  \item{verbose}{\code{TRUE}: each group's report through \code{message()}.}
  \item{digits}{significant digits of the printed numbers.}
  \item{colour}{the grouping column whose values the curves are coloured by; the other
    grouping columns make the panels.}
}
\details{
With \code{seed}, each group's seed is derived from it and the group's values of the
grouping columns, so adding or removing groups leaves the others' results unchanged.
A group that cannot be fitted has its message in \code{fits$status}; the others go on, and
one warning says how many failed. A table that cannot be read is an R error naming the row
and column.
}
\value{
A list of class \code{kelvora_study} with the data frames \code{params}, \code{thresholds},
\code{slopes}, \code{fits}, \code{blocks} and \code{comparisons} (\code{NULL} without runs),
with the columns of the kelvora study tables; \code{by}, the study \code{seed},
\code{seed_given}, and \code{prefs}, the preference text each group was run with.
}
\examples{
set.seed(1)
trials <- expand.grid(level = c(1, 2, 3, 4, 5), rep = 1:20, condition = c("A", "B"))
shift <- ifelse(trials$condition == "A", 2.5, 3)
trials$response <- as.integer(runif(nrow(trials)) <
                              0.5 + 0.5 / (1 + exp(-(trials$level - shift) / 0.5)))
study <- kelvora_study(trials, x = "level", correct = "response", by = "condition",
                       runs = 99, seed = 3, verbose = FALSE)
study
}
