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
## case-insensitive; the last entry of a key wins.
##
## Every key (docs/options.md has the same list with the results each one affects):
##   #shape NAME                shape of F: cumulative Gaussian, Gumbel,
##       logistic, Weibull or linear (a leading part of the name will do);
##       default: logistic
##   #n_intervals N             alternatives per trial: N > 1 is N-alternative
##       forced choice (gamma fixed at 1/N), 1 is yes/no (gamma fitted);
##       default: 2
##   #lambda_equals_gamma true|false force the lapse rate lambda to equal the
##       guess rate gamma (gamma then has lambda's prior and none of its own);
##       default: false
##   #max_tail_drift V          bound F at #x_at_chance to [0, V] (NaN or a V
##       of 1 or more: no bound); default: no bound
##   #x_at_chance X             the stimulus value without signal, where
##       #max_tail_drift bounds F; default: 0
##   #alpha_limits LO HI        flat prior confining alpha to [LO, HI];
##       default: no prior
##   #alpha_prior KIND ARGS     prior on alpha, one of: none | flat LO HI |
##       cosine LO HI | beta LO HI A B | Gaussian MEAN SD | fixed V; default:
##       no prior
##   #fix_alpha V               hold alpha at V (NaN: free); default: free
##   #beta_limits LO HI         flat prior confining beta to [LO, HI]; default:
##       no prior
##   #beta_prior KIND ARGS      prior on beta (kinds as #alpha_prior); default:
##       no prior
##   #fix_beta V                hold beta at V (NaN: free); default: free
##   #gamma_limits LO HI        flat prior confining the guess rate gamma to
##       [LO, HI]; default: flat on [0, 0.05] when #n_intervals is 1
##   #gamma_prior KIND ARGS     prior on gamma (kinds as #alpha_prior);
##       default: flat on [0, 0.05] when #n_intervals is 1
##   #fix_gamma V               hold gamma at V (NaN: free); default: 1/N for N
##       > 1 intervals, else free
##   #lambda_limits LO HI       flat prior confining the lapse rate lambda to
##       [LO, HI]; default: flat on [0, 0.05]
##   #lambda_prior KIND ARGS    prior on lambda (kinds as #alpha_prior; none:
##       free without prior); default: flat on [0, 0.05]
##   #fix_lambda V              hold lambda at V (NaN: free); default: free
##       (within its prior)
##   #shift_limits LO HI        flat prior confining the threshold at F = 0.5
##       to [LO, HI]; default: no prior
##   #shift_prior KIND ARGS     prior on the threshold at F = 0.5 (kinds as
##       #alpha_prior); default: no prior
##   #fix_shift X               hold the threshold at F = 0.5 at X (not with
##       #fix_alpha, #fix_beta or their priors); default: not fixed
##   #slope_limits LO HI        flat prior confining the slope at F = 0.5 to
##       [LO, HI]; default: no prior
##   #slope_prior KIND ARGS     prior on the slope at F = 0.5 (kinds as
##       #alpha_prior); default: no prior
##   #fix_slope S               hold the slope at F = 0.5 at S (not with
##       #fix_alpha, #fix_beta or their priors); default: not fixed
##   #est_gamma V               starting guess for a free gamma (0 to 1);
##       default: 1/N, or 0.01 for yes/no
##   #est_lambda V              starting guess for a free lambda (0 to 1);
##       default: 0.01
##   #mesh_resolution N         grid points per parameter in the search for a
##       starting point (at least 5); default: 11
##   #mesh_iterations N         zoom steps of that grid search (at least 3);
##       default: 10
##   #compute_params true|false fit parameters, thresholds and slopes (false:
##       goodness of fit only); default: true
##   #verbose true|false        print the engine's report (model, fit, seed,
##       time) on the console; default: true
##   #runs N                    number of simulated data sets of the parametric
##       bootstrap; default: 0 (fit only)
##   #random_seed N             seed of the simulations, 0 to 2147483647: the
##       same seed, the same simulations; default: chosen afresh
##       (#write_random_seed tells which)
##   #threads N                 threads the refits of the simulations run on, 0
##       to 1024 (1: on the calling thread); the results are the same for every
##       N; default: 0 (one per core)
##   #gen_params A B G L        simulate from these alpha, beta, gamma, lambda
##       instead of the fit; default: simulate from the fit
##   #gen_shape NAME            shape of F for the simulations (needs
##       #gen_params when it is not #shape); default: the fitting shape
##   #gen_values P1 P2 ...      simulate from these probabilities correct, one
##       per block, instead of the fit; default: simulate from the fit
##   #refit true|false          statistics of each simulated data set from its
##       refitted curve (false: from the generating curve); default: true when
##       simulating from the fit
##   #adaptive_method TEXT      adaptive procedures are not available: any
##       value is refused; default: none
##   #adaptive_params N1 N2 ... adaptive procedures are not available: any
##       value is refused; default: none
##   #adaptive_limits LO HI     adaptive procedures are not available: any
##       value is refused; default: none
##   #cuts F1 F2 ...            levels of F at which thresholds and slopes are
##       taken (percent when any is above 1; NaN: none); default: 0.2 0.5 0.8
##   #psi_cuts P1 P2 ...        levels of psi, guess and lapse rates included,
##       at which thresholds and slopes dpsi/dx are taken: 0.75 is 75% correct
##       (percent when any is above 1); a level the fitted psi never reaches
##       gives NaN; default: none
##   #conf P1 P2 ...            confidence levels of the limits (percent when
##       any is above 1); default: 0.023 0.159 0.841 0.977
##   #slope_opt linear x|log x  slopes per unit of x, or per log10 unit of x;
##       default: linear x
##   #compute_stats true|false  compute the goodness of fit: deviance D, r_pd
##       and r_kd; default: true
##   #do_bootstrap_t true|false compute the bootstrap-t terms t1 and t2 and the
##       bootstrap-t limits tlims of every bundle; default: false
##   #calibrate R2              calibrated percentile limits by the double
##       bootstrap: R2 inner data sets refitted for each simulation; default: 0
##       (none)
##   #posterior none|grid       the posterior of the free parameters on a grid
##       around the fit, under the job's priors (a parameter without one is
##       flat on the grid: beta on a log scale): mean, median, mode and
##       credible limits at the levels of #conf; default: none
##   #profile true|false        profile-likelihood limits of every free
##       parameter, threshold and slope at the levels of #conf: where the
##       signed root of twice the profile log posterior's drop reaches the
##       level's normal quantile, the other parameters maximised again;
##       default: false
##   #overdispersion none|beta-binomial with #posterior grid: each block's
##       count beta-binomial with mean psi and dispersion rho (variance n psi
##       (1 - psi) (1 + (n - 1) rho)), rho flat on [0, 0.2] and marginalised on
##       the grid; default: none
##   #sens N                    number of parameter sets on the boundary of the
##       sensitivity region (0 to 16); default: 8
##   #sens_coverage V           share of the simulations the sensitivity region
##       holds (percent when above 1); default: 0.5
##   #matrix_format XYN|XRW|XRN what the data columns are: x with proportion
##       correct and trials, with correct and wrong, or with correct and
##       trials; default: guessed from the numbers
##   #data X1 C1 D1 X2 ...      the data as text, three numbers per block (a
##       data argument wins); default: none
##   #data_x X1 X2 ...          stimulus values, one per block; default: none
##   #data_y P1 P2 ...          proportions (or percentages) correct; default:
##       none
##   #data_n N1 N2 ...          numbers of trials; default: none
##   #data_right R1 R2 ...      numbers correct; default: none
##   #data_wrong W1 W2 ...      numbers wrong; default: none
##   #write_format FORMAT       printf format of the numbers in text results
##       (at most 12 characters); default: %lg
##   #write_pa [-a] NAME        the parameter bundle as the struct NAME
##       (NAME.est, NAME.sim, ...); default: not written
##   #write_th [-a] NAME        the threshold bundle as the struct NAME;
##       #write_th_lims NAME writes one member; default: not written
##   #write_sl [-a] NAME        the slope bundle as the struct NAME;
##       #write_sl_est NAME writes one member; default: not written
##   #write_psi_th [-a] NAME    the bundle of thresholds at the levels of
##       #psi_cuts (psi, not F) as the struct NAME; #write_psi_th_lims NAME
##       writes one member; default: not written
##   #write_psi_sl [-a] NAME    the bundle of slopes dpsi/dx at the thresholds
##       of #psi_cuts as the struct NAME; default: not written
##   #write_st [-a] NAME        the statistics bundle (est, sim, cpe) as the
##       struct NAME; default: not written
##   #write_random_seed [-a] NAME the random seed used; default: not written
##   #write_fisher [-a] NAME    expected Fisher information at the estimate, 4
##       x 4; default: not written
##   #write_cov [-a] NAME       parameter covariance, the inverse of the Fisher
##       information, 4 x 4; default: not written
##   #write_post_grid [-a] NAME the grid of #posterior grid, one column per
##       parameter (NaN where fixed): its lower and upper ends, points, log
##       scale (1), the shares of the mass in the end nodes, and whether each
##       end is an edge of the prior's support (1); default: not written
##   #write_post_marginals [-a] NAME the marginal posterior of each free
##       parameter (#posterior grid): its nodes and density in columns 2p - 1
##       and 2p for alpha, beta, gamma, lambda; default: not written
##   #write_post_band [-a] NAME the credible band of psi (#posterior grid): x
##       over the data's range, the posterior median of psi(x), then its
##       credible limits at the levels of #conf; default: not written
##   #write_post_evaluations [-a] NAME the log posterior's evaluations that
##       #posterior grid took (the search of its ranges and every grid);
##       default: not written
##   #write_post_dispersion [-a] NAME the dispersion rho of #overdispersion
##       beta-binomial: its posterior mean, median and mode, then its credible
##       limits at the levels of #conf; default: not written
##   #write_post_dispersion_test [-a] NAME the test of rho = 0 (#overdispersion
##       beta-binomial): the likelihood-ratio statistic from the grid and its p
##       (half a chi-square's with one degree of freedom); default: not written
##   #write_ldot [-a] NAME      the ldot output again: gradient of each
##       simulation's log posterior; default: not written
##   #write_sens_params [-a] NAME parameter sets on the boundary of the
##       sensitivity region, one per row; default: not written
##   #write_failed_refits [-a] NAME how many simulated data sets could not be
##       refitted (their rows are NaN and count in no statistic); default: not
##       written
##   #write_unconverged_refits [-a] NAME how many simulated data sets were
##       refitted short of the maximum (the polish found no ascent before its
##       stopping rule was met); their rows count like the others; default: not
##       written
##   #write_converged [-a] NAME 1 when the fit of the data reached the maximum
##       of the posterior (the polish's stopping rule met), 0 when it stopped
##       short; default: not written
##   #write_at_bound [-a] NAME  for alpha, beta, gamma and lambda: -1 where the
##       fit of the data lies on (or within 1% of) the lower bound of the
##       parameter's prior or of the steepness guard, 1 on the upper, 0 on
##       neither; the engine warns of each that an option can widen; default:
##       not written
##   #write_in_region [-a] NAME 1 for each simulation inside the sensitivity
##       region, else 0; default: not written
##   #write_y_sim [-a] NAME     simulated proportions correct, one row per
##       simulation, one column per block; default: not written
##   #write_residuals [-a] NAME each block's x, trials, fitted psi and deviance
##       residual, one row per block in the order given (the goodness-of-fit
##       figure's points); default: not written
##   #write_r_sim [-a] NAME     simulated numbers correct, one row per
##       simulation, one column per block; default: not written
##   #write_data [RUN,] NAME    the data set of simulation RUN, in the layout
##       of #matrix_format; default: not written
##   #write_adaptive_output [-a] NAME adaptive procedures are not available:
##       always empty; default: not written
##   #write_adaptive_target [-a] NAME adaptive procedures are not available:
##       always empty; default: not written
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
## with #calibrate; CLEVELS their levels, CCENSORED the censored inner shares).
## #write_XX NAME writes the whole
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
