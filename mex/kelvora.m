## KELVORA  Fit a psychometric function and bootstrap its confidence limits.
##
##   est = kelvora(data)
##   est = kelvora(data, prefs)
##   [est, stats, sim, simstats, ldot] = kelvora(data, prefs)
##   kelvora('-t')
##
## DATA is an R x 3 matrix of doubles, one row per block of trials. Its layout is
## chosen with the option #matrix_format, or guessed from the numbers:
##   XYN  stimulus value, proportion (or percentage) correct, number of trials
##   XRW  stimulus value, number correct, number wrong
##   XRN  stimulus value, number correct, number of trials
## DATA and PREFS may be given in either order; without DATA the data come from
## #data (three numbers per row) or #data_x, #data_y, #data_n, #data_right,
## #data_wrong entries of PREFS.
##
## PREFS is a text (one row of characters) of entries, each a '#' at the start of
## a line, a key and its value; separate entries with newlines, e.g.
##   sprintf('#shape Weibull\n#n_intervals 2\n#runs 999')
## A '#' in the middle of a line belongs to the value before it. Keys are
## case-insensitive; the last entry of a key wins. The most used keys:
##   #shape          logistic (default), cumulative Gaussian, Gumbel, Weibull, linear
##   #n_intervals    2: n-alternative forced choice, gamma fixed at 1/n; 1: yes/no
##   #runs           number of bootstrap simulations (default 0: fit only)
##   #random_seed    seed of the simulations (default: the clock)
##   #cuts           levels of F for thresholds and slopes (default 0.2 0.5 0.8)
##   #conf           confidence levels (default 0.023 0.159 0.841 0.977)
##   #fix_alpha, #fix_beta, #fix_gamma, #fix_lambda   hold a parameter fixed
##   #alpha_prior, ... #lambda_prior   flat, cosine, beta or Gaussian prior, e.g.
##                   '#lambda_prior flat 0 0.06' (default for lambda: flat 0 0.05)
##   #gen_params     generate the simulations from these alpha beta gamma lambda
##                   instead of the fit (no fit is made: est stays empty)
##   #do_bootstrap_t true adds the bootstrap-t terms t1, t2 (default false)
##   #calibrate R2   calibrated percentile limits clims by the double bootstrap:
##                   R2 inner data sets refitted per simulation (default 0: none)
##   #slope_opt      'linear x' (default) or 'log x'
##   #sens, #sens_coverage   sensitivity analysis (default 8 points, 0.5)
##   #verbose        true (default) or false
##
## Outputs, in fixed positions (an output the job does not produce is []):
##   est       1 x 4  fitted alpha, beta, gamma, lambda
##   stats     1 x 3  deviance D, r_pd, r_kd of the data
##   sim       runs x 4  refitted parameters of each simulated data set
##   simstats  runs x 3  D, r_pd, r_kd of each simulated data set
##   ldot      runs x 4  gradient of each simulation's log posterior at the
##                       generating parameters
##
## Results in the workspace: an entry #write_XX_YY NAME writes a result to the
## caller's workspace variable NAME. XX is PA (parameters), TH (thresholds), SL
## (slopes) or ST (statistics); YY is EST, SIM, CPE, DERIV, LFF, BC, ACC, LIMS
## (BCa limits), QUANT (percentile limits), T1, T2, CLIMS (calibrated limits,
## with #calibrate). #write_XX NAME writes the whole
## group as the fields of the struct NAME (NAME.est, NAME.lims, ...). Further keys:
## #write_fisher, #write_cov, #write_ldot, #write_sens_params, #write_in_region,
## #write_y_sim, #write_r_sim, #write_random_seed, #write_data (a leading number
## picks the simulation to export: '#write_data 17, sample'). Before the name: -a
## appends the rows below the variable's value (the first call creates it), -t gives
## the matrix a title for text reports. Names must be variable names or dotted paths
## of names (s.fit); null, false and 0 mean no output. Other names are refused with a
## warning, and the job goes on.
##
## Errors end the call with an Octave error "kelvora: <message>"; nothing is written
## to the workspace. Warnings (ignored input, refused names) are Octave warnings.
##
## Examples:
##   data = [1 20 20; 1.6 23 17; 1.8 35 25; 2.5 40 20; 3 49 11; 3.5 52 8; 4 40 0; 6 40 0];
##   est = kelvora(data, sprintf('#shape Weibull\n#n_intervals 2'))
##   kelvora(data, sprintf('#shape Weibull\n#runs 999\n#random_seed 1\n#write_th th\n#write_pa fit'));
##   th.lims       % BCa confidence limits of the thresholds at 0.2, 0.5 and 0.8
##   kelvora_plot(data, fit.est, th, 'shape', 'Weibull');
##
## kelvora('-t') runs the self test: a check of the floating-point behaviour and a
## reference fit, ending with "*** success! ***".
##
## See also: kelvora_plot.

error("kelvora: the compiled module kelvora.mex was not found on the path");
