## Fits the 2AFC example data with a 999-run parametric bootstrap, prints the estimates,
## the thresholds with their 68% and 95% confidence limits and the goodness of fit, and saves
## a plot as demo.png in the current folder (or the file named by the variable demo_png, or
## by the environment variable KELVORA_DEMO_PNG).
##
## Run from the top of the repository after building (cmake --build build):
##   octave-cli --no-history --eval "addpath('build/mex'); source('examples/demo.m')"
## source runs the script in the current folder. (run('examples/demo.m') changes into
## examples/ first, so there the module's folder must be added by its absolute path:
## addpath(fullfile(pwd, 'build', 'mex')).)

data = [1.0 20 20; 4.0 40 0; 6.0 40 0; 1.6 23 17; 3.5 52 8; 1.8 35 25; 3.0 49 11; 2.5 40 20];
conf = [0.025 0.16 0.84 0.975];
prefs = sprintf(['#shape Weibull\n#n_intervals 2\n#runs 999\n#random_seed 20261223\n' ...
                 '#conf %s\n#verbose false\n#write_th th\n#write_st gof\n'], sprintf('%g ', conf));
[est, stats, sim] = kelvora(data, prefs);

names = {'alpha', 'beta', 'gamma', 'lambda'};
printf('Weibull fit to %d blocks (%d trials), 999 bootstrap runs\n\n', rows(data), sum(data(:, 2) + data(:, 3)));
for k = 1:4
  printf('  %-6s = %9.5g   (bootstrap s.d. %.3g)\n', names{k}, est(k), std(sim(:, k)));
endfor

cuts = [0.2 0.5 0.8];
printf('\n  threshold     estimate   68%% interval          95%% interval\n');
for j = 1:numel(cuts)
  printf('  F = %.1f   %10.4f   [%7.4f, %7.4f]   [%7.4f, %7.4f]\n', cuts(j), th.est(j), ...
         th.lims(2, j), th.lims(3, j), th.lims(1, j), th.lims(4, j));
endfor
printf('  (BCa limits)\n');

printf('\n  goodness of fit: deviance D = %.3f (%.0f%% of simulated D below it)\n', stats(1), 100 * gof.cpe(1));
printf('                   r_pd = %.3f, r_kd = %.3f\n', stats(2), stats(3));

if ! exist('demo_png', 'var')
  demo_png = getenv('KELVORA_DEMO_PNG');
endif
if isempty(demo_png)
  demo_png = 'demo.png';
endif
% Headless drawing: gnuplot renders, cairo writes the PNG (no display or Ghostscript needed).
warning('off', 'Octave:gnuplot-graphics');
warning('off', 'print:nogs');
graphics_toolkit('gnuplot');
h = figure('visible', 'off', 'position', [0 0 960 660]);
kelvora_plot(data, est, th, 'shape', 'Weibull', 'conf', conf, 'figure', h, ...
             'title', 'Weibull fit to 2AFC data, thresholds at F = 0.2, 0.5, 0.8');
print(h, '-dpngcairo', '-r120', demo_png);
close(h);
printf('\nplot saved as %s\n', demo_png);
