## KELVORA_PLOT_GOF  The goodness of fit of one fit: deviance residuals and simulated deviances.
##
##   h = kelvora_plot_gof(res, stats)
##   h = kelvora_plot_gof(res, stats, simstats)
##   h = kelvora_plot_gof(res, stats, simstats, 'cpe', st.cpe, 'xlabel', 'contrast', ...)
##
## RES is what '#write_residuals NAME' writes: one row per block, its stimulus level x, its
## trials, the fitted psi and its deviance residual, all computed by the engine. STATS is
## kelvora's second output (D, r_pd, r_kd of the data) and SIMSTATS its fourth (the same of
## every simulated data set). Three panels:
##   - each block's deviance residual against x (r_kd, the correlation with the order of
##     the blocks, in the title), the markers' areas proportional to the trials;
##   - the same against the fitted psi (r_pd in the title);
##   - the deviances D of the simulated data sets as a histogram, with the data's D marked
##     (and its cumulative probability among the simulations with 'cpe').
##
## Options (name, value):
##   'cpe'     the cumulative probabilities of the statistics, as '#write_st_cpe NAME' (or
##             the field cpe of '#write_st NAME') writes them: the first is D's
##   'xlabel'  the label of the x axis of the first panel (default 'stimulus level x')
##   'logx'    true for a logarithmic x axis in the first panel (every level above 0)
##   'bins'    the histogram's bins (default 40)
##   'figure'  an existing figure handle to draw into (default: a new figure)
## Returns the figure handle. Headless use as for kelvora_plot.
##
## Example:
##   [est, stats, sim, simstats] = kelvora(data, ...
##       sprintf('#runs 999\n#write_residuals res\n#write_st_cpe cpe'));
##   kelvora_plot_gof(res, stats, simstats, 'cpe', cpe);
##
## See also: kelvora, kelvora_plot.

function h = kelvora_plot_gof(res, stats, simstats, varargin)
  if nargin < 2
    print_usage();
  endif
  if nargin < 3
    simstats = [];
  endif
  opts = options(varargin);
  if ! isnumeric(res) || columns(res) != 4 || isempty(res)
    error(['kelvora_plot_gof: RES must be the blocks'' residuals written by #write_residuals ' ...
           '(four columns: x, trials, psi, residual)']);
  endif
  if ! isnumeric(stats) || numel(stats) != 3
    error('kelvora_plot_gof: STATS must be kelvora''s second output: D, r_pd and r_kd');
  endif
  if ! isnumeric(simstats) || (! isempty(simstats) && columns(simstats) != 3)
    error('kelvora_plot_gof: SIMSTATS must be kelvora''s fourth output, three columns');
  endif
  x = res(:, 1);
  trials = res(:, 2);
  psi = res(:, 3);
  residual = res(:, 4);
  if opts.logx && any(x <= 0)
    error('kelvora_plot_gof: ''logx'' needs every stimulus level above 0');
  endif

  if isempty(opts.figure)
    h = figure('position', [100 100 1200 420]);
  else
    h = opts.figure;
    set(0, 'currentfigure', h);
  endif
  clf(h);
  dots = [0.05 0.30 0.65];
  marker_size = @(n) max(9 * sqrt(n / max(trials)), 2);

  panels = {x, opts.xlabel, sprintf('D = %s; r_{kd} = %s (against block order)', ...
                                   number(stats(1)), number(stats(3)));
            psi, 'predicted psi', sprintf('r_{pd} = %s', number(stats(2)))};
  for k = 1:2
    [along, name, heading] = panels{k, :};
    ax = axes('parent', h, 'position', panel_position(k), 'fontsize', 10);
    hold(ax, 'on');
    logx = k == 1 && opts.logx;
    span = padded([min(along), max(along)], logx);
    plot(ax, span, [0 0], '-', 'color', [0.6 0.6 0.6]);
    % One marker per block: its area proportional to the block's trials.
    for i = 1:numel(along)
      plot(ax, along(i), residual(i), 'o', 'markersize', marker_size(trials(i)), ...
           'markerfacecolor', dots, 'markeredgecolor', [1 1 1]);
    endfor
    reach = 1.15 * max([abs(residual(:)); 0.5]);
    axis(ax, [span, -reach, reach]);
    if logx
      ticks = spread_ticks(unique(x(:))');
      set(ax, 'xscale', 'log', 'xtick', ticks, ...
          'xticklabel', arrayfun(@(v) sprintf('%g', v), ticks, 'uniformoutput', false));
    endif
    xlabel(ax, name, 'fontsize', 11);
    ylabel(ax, 'deviance residual', 'fontsize', 11);
    title(ax, heading, 'fontsize', 10);
    box(ax, 'on');
    hold(ax, 'off');
  endfor

  ax = axes('parent', h, 'position', panel_position(3), 'fontsize', 10);
  hold(ax, 'on');
  simulated = [];
  if ! isempty(simstats)
    simulated = simstats(isfinite(simstats(:, 1)), 1);
  endif
  observed = stats(1);
  if isempty(simulated)
    text(ax, 0.5, 0.5, 'no simulations (runs = 0)', 'units', 'normalized', ...
         'horizontalalignment', 'center');
    top = 1;
    labels = {};
    handles = [];
  else
    [counts, centres] = hist(simulated, opts.bins);
    hb = bar(ax, centres, counts, 1, 'facecolor', [0.75 0.75 0.75], 'edgecolor', [1 1 1]);
    top = max(counts);
    handles = hb;
    labels = {sprintf('%d simulations', numel(simulated))};
  endif
  share = '';
  if ! isempty(opts.cpe)
    share = sprintf(', cpe %s', number(opts.cpe(1)));
  endif
  handles(end + 1) = plot(ax, observed * [1 1], [0 top * 1.05], '-', 'color', [0.80 0.15 0.10], ...
                          'linewidth', 2);
  labels{end + 1} = sprintf('observed D = %s%s', number(observed), share);
  xlabel(ax, 'deviance D', 'fontsize', 11);
  ylabel(ax, 'simulations', 'fontsize', 11);
  legend(ax, handles, labels, 'location', 'northeast', 'fontsize', 9);
  box(ax, 'on');
  hold(ax, 'off');
endfunction

function opts = options(args)
  opts = struct('cpe', [], 'xlabel', 'stimulus level x', 'logx', false, 'bins', 40, ...
                'figure', []);
  if mod(numel(args), 2) != 0
    error('kelvora_plot_gof: options come in name, value pairs');
  endif
  for k = 1:2:numel(args)
    name = args{k};
    if ! ischar(name) || ! isfield(opts, lower(name))
      error('kelvora_plot_gof: unknown option "%s"', num2str(name));
    endif
    opts.(lower(name)) = args{k + 1};
  endfor
endfunction

% A range with a margin of 5% on either side (on the log scale with logx).
function span = padded(span, logx)
  if logx
    span = 10 .^ padded(log10(span), false);
  else
    span = span + 0.05 * max(diff(span), eps(span(2))) * [-1 1];
  endif
endfunction

% The levels of the data as ticks of a log axis, leaving out those too close to the one
% before to be read.
function ticks = spread_ticks(levels)
  ticks = levels(1);
  for v = levels(2:end)
    if v >= 1.25 * ticks(end)
      ticks(end + 1) = v;
    endif
  endfor
endfunction

% Three panels side by side, with room for the labels below and the titles above.
function p = panel_position(k)
  p = [0.06 + (k - 1) * 0.33, 0.15, 0.26, 0.72];
endfunction

function s = number(v)
  s = sprintf('%.3g', v);
endfunction
