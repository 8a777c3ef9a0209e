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
              compare_within = NULL, verbose = TRUE)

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
  \item{compare_within}{grouping columns on which compared groups must agree: with
    \code{by = c("subject", "condition")} and \code{compare_within = "subject"}, each
    subject's conditions are compared and no two subjects.}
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
and column: a missing value (\code{NA}) in a grouping column is one. Texts are handed over
as UTF-8, whatever their encoding. Grouping columns of class \code{Date} or \code{POSIXct}
come back in the tables with their class.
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
