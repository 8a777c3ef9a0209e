\name{kelvora_fit}
\alias{kelvora_fit}
\alias{print.kelvora_fit}
\alias{summary.kelvora_fit}
\alias{print.summary.kelvora_fit}
\alias{as.data.frame.kelvora_fit}
\alias{plot.kelvora_fit}
\title{Fit a psychometric function and bootstrap its confidence limits}
\description{
Runs one kelvora job: fits psi(x) = gamma + (1 - gamma - lambda) F(x; alpha, beta) to
blocks of trials by maximum likelihood (optionally with Bayesian priors) and, with
\code{runs > 0}, refits that many data sets simulated from the fit to give percentile and
BCa confidence limits of the parameters, thresholds and slopes, and the cumulative
probabilities of the goodness-of-fit statistics. The results equal those of the kelvora
command-line program for the same job bit for bit.
}
\usage{
kelvora_fit(data, prefs = NULL, ..., shape, n_intervals, runs, seed, cuts, conf,
            threads, verbose = TRUE)

\method{print}{kelvora_fit}(x, ...)
\method{summary}{kelvora_fit}(object, ...)
\method{as.data.frame}{kelvora_fit}(x, row.names = NULL, optional = FALSE, ...,
              table = c("params", "thresholds", "slopes"))
\method{plot}{kelvora_fit}(x, ...)
}
\arguments{
  \item{data}{a data frame with the columns \code{x} (stimulus level), \code{correct}
    (number correct) and either \code{trials} (number of trials) or \code{wrong} (number
    wrong), one row per block; or a numeric matrix of three columns, handed to the engine as
    it is (its layout is guessed unless \code{matrix_format} says it); or \code{NULL} when
    \code{prefs} holds the data (\code{#data} entries).}
  \item{prefs}{preference text: a character vector of lines such as
    \code{"#shape Weibull"}, or the lines of a job file.}
  \item{...}{further options, each named by its preference key and mapped one to one onto an
    entry \code{#key value}: \code{lambda_prior = "flat 0 0.06"}, \code{fix_lambda = 0},
    \code{do_bootstrap_t = TRUE}, \code{write_th_lims = "tl"}. Values are strings, numbers
    or numeric vectors (written exactly; \code{NA} as NaN) and \code{TRUE}/\code{FALSE}.}
  \item{shape}{the shape of F: \code{"cumulative Gaussian"}, \code{"Gumbel"},
    \code{"linear"}, \code{"logistic"} (the default) or \code{"Weibull"}, or an
    abbreviation.}
  \item{n_intervals}{1 for a yes/no design, n for n-alternative forced choice (default 2).}
  \item{runs}{number of simulated data sets (default 0: no bootstrap).}
  \item{seed}{the random seed (preference key \code{random_seed}).}
  \item{cuts}{performance levels (values of F) of the thresholds and slopes.}
  \item{conf}{confidence levels of the limits.}
  \item{threads}{threads for the refits of the simulations, where the engine offers them
    (preference key \code{threads}).}
  \item{verbose}{\code{TRUE}: the engine's report is given through \code{message()};
    \code{FALSE}: no report (and \code{#verbose FALSE} is added to the job).}
  \item{x, object}{a \code{kelvora_fit}.}
  \item{row.names, optional}{as for \code{as.data.frame}; \code{optional} is ignored.}
  \item{table}{which tidy table \code{as.data.frame} gives.}
}
\details{
Options given as arguments come after \code{prefs} in the job's preference text, so they
override the same keys there. An option given twice among the arguments is an error.

Errors of the engine (a bad option, bad data, an impossible fit) are R errors of class
\code{kelvora_error} with the engine's message; its warnings are R warnings.

\code{plot} draws the blocks as proportions correct (when the layout of the data is known:
a data frame, or \code{matrix_format} XRN or XRW), the fitted curve and each threshold with
its outermost confidence limits (BCa, or percentile where BCa has none). It uses ggplot2 when
it is installed and \code{getOption("kelvora.ggplot2", TRUE)} is true, base graphics
otherwise.
}
\value{
An object of class \code{kelvora_fit}, a list with
\item{est, stats, sim, simstats, ldot}{the engine's five outputs: the estimated parameters
  (alpha, beta, gamma, lambda), the deviance D and the correlations r_pd and r_kd of the
  data, the parameters and statistics of every simulated data set, and the log-likelihood
  gradients of the simulations.}
\item{params, thresholds, slopes, gof}{the bundles: lists of matrices named by their
  members (\code{est}, \code{sim}, \code{cpe}, \code{deriv}, \code{lff}, \code{bc},
  \code{acc}, \code{lims}, \code{quant}, and \code{t1}, \code{t2} with the bootstrap-t);
  threshold and slope columns are named by the cuts, the rows of \code{lims} and
  \code{quant} by the confidence levels.}
\item{fisher, cov}{the expected Fisher information and the parameter covariance (4 x 4).}
\item{seed}{the random seed of the run.}
\item{results}{results of write keys given by the caller, under their own names.}
\item{shape, cuts, conf, fixed}{the shape, cuts and confidence levels as the engine settled
  them, and which parameters were fixed.}
\item{summary}{the readable summary that \code{print} and \code{summary} show: the
  model, the parameters with their bootstrap s.d., thresholds and slopes with percentile and
  BCa limits at every level, and the goodness of fit with its cumulative probabilities (the
  text of the command-line program's \code{--summary}).}
\item{tables}{the tidy tables \code{params}, \code{thresholds} and \code{slopes}
  (\code{as.data.frame}).}
\item{job}{the preference text and data matrix that were run.}
}
\examples{
blocks <- data.frame(x = c(1, 1.6, 1.8, 2.5, 3, 3.5, 4, 6),
                     correct = c(20, 23, 35, 40, 49, 52, 40, 40),
                     trials = c(40, 40, 60, 60, 60, 60, 40, 40))
fit <- kelvora_fit(blocks, shape = "Weibull", runs = 199, seed = 1, verbose = FALSE)
fit
as.data.frame(fit, table = "thresholds")
}
