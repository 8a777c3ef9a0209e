## KELVORA_PLOT  Plot data, fitted psychometric function and threshold confidence intervals.
##
##   h = kelvora_plot(data, est)
##   h = kelvora_plot(data, est, th)
##   h = kelvora_plot(data, est, th, 'shape', 'Weibull', 'conf', [0.025 0.16 0.84 0.975], ...)
##
## DATA is the R x 3 data matrix given to kelvora, EST the 1 x 4 estimate (alpha, beta,
## gamma, lambda) and TH the thresholds as written by '#write_th NAME': a struct with the
## field est and the limits in lims (BCa) or quant (percentile). The plot shows
##   - the observed proportions as filled circles whose area is proportional to the number
##     of trials of the block;
##   - the fitted curve psi(x) = gamma + (1 - gamma - lambda) F(x; alpha, beta) over the
##     range of the data with a margin of 4% of it on either side (never below 0 when no
##     level is), with the four parameters in a corner;
##   - each threshold as a diamond on the curve, with its confidence intervals as horizontal
##     bars at the level psi takes there, drawn over the data and the diamonds: the outer
##     pair of confidence levels as a thin bar with end marks, the inner pair as a band;
##   - with 'psi_th', the thresholds on psi (#psi_cuts, guess and lapse rates included) as
##     squares at their levels of psi, with their intervals drawn alike; the legend then
##     names the two kinds, "thresholds on F" and "thresholds on psi at 0.75";
##   - a legend of the curve, the marker sizes (trials) and the intervals.
##
## Options (name, value):
##   'shape'   the shape of F used in the fit: 'logistic' (default), 'cumulative Gaussian',
##             'Gumbel', 'Weibull', 'linear' (abbreviations as in kelvora)
##   'conf'    the confidence levels of the rows of the limits, as given to kelvora's #conf
##             (default [0.023 0.159 0.841 0.977], kelvora's default); they label the bars
##   'limits'  'lims' (BCa limits, the default when present) or 'quant' (percentile limits)
##   'format'  'xyn', 'xrw' or 'xrn' (default: guessed from the numbers, as kelvora does)
##   'title', 'xlabel', 'ylabel'   texts for the axes (default x label 'stimulus level x';
##             default y label 'proportion correct', or 'proportion of yes answers' when
##             'n_intervals' is 1)
##   'n_intervals'  the #n_intervals of the fit (default 2): 1 for a yes/no task
##   'logx'    true for a logarithmic x axis (every stimulus level must be above 0)
##   'max_trials'   the trials that the largest marker stands for (default: the most trials
##             of a block of DATA); give every figure of a set the same value, and their
##             marker sizes are comparable
##   'psi_th'  the thresholds on psi as written by '#write_psi_th NAME' (the same fields as TH)
##   'band'    the credible band of the curve, as written by '#write_post_band NAME' with
##             '#posterior grid': x, the median of psi(x), then its limits at the levels of
##             'conf'; the outer pair is shaded under the curve
##   'figure'  an existing figure handle to draw into (default: a new figure)
## Returns the figure handle.
##
## Headless use (no display), e.g. on a server:
##   graphics_toolkit('gnuplot'); warning('off', 'Octave:gnuplot-graphics');
##   h = figure('visible', 'off');
##   kelvora_plot(data, est, th, 'shape', 'Weibull', 'figure', h);
##   print(h, '-dpngcairo', '-r150', 'fit.png');
##
## See also: kelvora.

function h = kelvora_plot(data, est, th, varargin)
  if nargin < 2
    print_usage();
  endif
  if nargin < 3
    th = [];
  endif
  opts = options(varargin);
  if ! isnumeric(data) || size(data, 2) != 3 || isempty(data) || ! isnumeric(est) || numel(est) != 4
    error('kelvora_plot: DATA must be a matrix with three columns and EST have four elements');
  endif
  est = double(est(:)');

  [x, p, n] = observed(double(data), opts.format);
  [F, shape] = shape_function(opts.shape);
  psi = @(xx) est(3) + (1 - est(3) - est(4)) * F(xx, est(1), est(2));
  [t, lims, kind] = threshold_values(th, opts.limits);
  [t_psi, lims_psi, kind_psi] = threshold_values(opts.psi_th, kind, '#write_psi_th');
  if isempty(t)
    kind = kind_psi;
  endif

  if isempty(opts.figure)
    h = figure('position', [100 100 800 560]);
  else
    h = opts.figure;
    set(0, 'currentfigure', h);
  endif
  clf(h);
  ax = axes('parent', h, 'fontsize', 12, 'linewidth', 1);
  hold(ax, 'on');

  if opts.logx && any(x <= 0)
    error('kelvora_plot: ''logx'' needs every stimulus level above 0');
  endif
  xx = curve_levels(x, opts.logx);
  yy = psi(xx);
  % The axes show the curve and every interval end.
  ends = [xx(:); t(:); lims(isfinite(lims)); t_psi(isfinite(t_psi))'; lims_psi(isfinite(lims_psi))];
  xlim_ = [min(ends), max(ends)];

  curve_color = [0.05 0.30 0.65];
  ci_color = [0.80 0.25 0.10];
  data_color = [0.15 0.15 0.15];

  band = double(opts.band);
  if ! isempty(band)
    if size(band, 2) != 2 + numel(opts.conf) || size(band, 2) < 4
      error(['kelvora_plot: ''band'' must have the columns of #write_post_band: x, the ' ...
             'median and one per level of ''conf''']);
    endif
    fill(ax, [band(:, 1); flipud(band(:, 1))], [band(:, 3); flipud(band(:, end))], ...
         [0.80 0.86 0.95], 'edgecolor', 'none');
  endif
  handles = plot(ax, xx, yy, '-', 'color', curve_color, 'linewidth', 2.5);
  labels = {sprintf('%s fit', shape)};

  % Observed proportions, one marker per block so that its size is set in the same unit as
  % the legend's: the marker's area (its size squared) is proportional to the trials.
  if isempty(opts.max_trials)
    opts.max_trials = max(n);
  endif
  marker_size = @(trials) max(12 * sqrt(trials / opts.max_trials), 2);
  for i = 1:numel(x)
    plot(ax, x(i), p(i), 'o', 'markersize', marker_size(n(i)), 'markerfacecolor', data_color, ...
         'markeredgecolor', [1 1 1], 'linewidth', 0.5);
  endfor
  % The size legend: invisible markers (NaN) of round numbers of trials.
  for trials = round_sizes(n)
    handles(end + 1) = plot(ax, NaN, NaN, 'o', 'markersize', marker_size(trials), ...
                            'markerfacecolor', data_color, 'markeredgecolor', [1 1 1]);
    labels{end + 1} = sprintf('%g trials', trials);
  endfor

  % The thresholds' diamonds (squares on psi) under their intervals, so that no marker hides
  % an interval. A threshold on psi lies where psi reaches its level.
  % No level where there is no threshold (the Weibull's F takes max(x, 0), which is 0 at NaN).
  level = psi(t);
  level(! isfinite(t)) = NaN;
  level_psi = psi(t_psi);
  level_psi(! isfinite(t_psi)) = NaN;
  both = any(isfinite(t_psi));
  marks = {t, level, 'd', 11, 'thresholds'; t_psi, level_psi, 's', 12, 'thresholds on psi'};
  if both
    marks{1, 5} = 'thresholds on F';
    marks{2, 5} = sprintf('thresholds on psi at %s', ...
                          strjoin(arrayfun(@(v) sprintf('%.3g', v), level_psi(isfinite(level_psi)), ...
                                           'uniformoutput', false), ', '));
  endif
  for m = 1:rows(marks)
    [at, y, shape_, size_, name] = marks{m, :};
    good = isfinite(at) & isfinite(y);
    if any(good)
      handles(end + 1) = plot(ax, at(good), y(good), shape_, 'markersize', size_, 'linewidth', 1, ...
                              'markeredgecolor', [1 1 1], 'markerfacecolor', [0.45 0.08 0.02]);
      labels{end + 1} = name;
    endif
  endfor

  % Confidence intervals over the data, so that no marker hides an interval's end. The
  % outermost pair of levels is a thin line with end marks; each inner pair a band, drawn
  % as a filled rectangle because the ends of short thick lines render unevenly.
  % One set of intervals for both kinds: a kind without limits has NaN ones.
  r = max(rows(lims), rows(lims_psi));
  t = [t, t_psi];
  level = [level, level_psi];
  lims = [with_rows(lims, r, numel(t) - numel(t_psi)), with_rows(lims_psi, r, numel(t_psi))];
  npairs = floor(rows(lims) / 2);
  conf = sort(opts.conf(:)');
  yspan = 1 - min([est(3); p(:)]);
  cap = 0.018 * yspan;
  for k = 1:npairs
    half = 0.006 * yspan * (1 + 1.2 * (k - 1)) ;
    drawn = false;
    for j = 1:numel(t)
      a = lims(k, j);
      b = lims(end + 1 - k, j);
      if ! (isfinite(a) && isfinite(b) && isfinite(level(j)))
        continue;
      endif
      if k == 1
        hb = plot(ax, [a b], level(j) * [1 1], '-', 'color', ci_color, 'linewidth', 1.3);
        plot(ax, [a a; b b]', level(j) + cap * [-1 -1; 1 1], '-', 'color', ci_color, 'linewidth', 1.3);
      else
        hb = fill(ax, [a b b a], level(j) + half * [-1 -1 1 1], ci_color, 'edgecolor', ci_color);
      endif
      drawn = true;
    endfor
    if drawn
      handles(end + 1) = hb;
      labels{end + 1} = interval_label(conf, k, npairs, kind);
    endif
  endfor

  bottom = min([est(3); p(:)]);
  bottom = max(0, floor((bottom - 0.05) * 20) / 20);
  top = min(1.05, max([1; p(:)]) + 0.03);
  axis(ax, [xlim_, bottom, top]);
  if opts.logx
    % Ticks at the levels of the data: a log axis over less than a decade has none else.
    ticks = unique(x(:))';
    set(ax, 'xscale', 'log', 'xtick', ticks, 'xticklabel', arrayfun(@(v) sprintf('%g', v), ...
        ticks, 'uniformoutput', false));
  endif
  if isempty(opts.ylabel)
    if opts.n_intervals == 1
      opts.ylabel = 'proportion of yes answers';
    else
      opts.ylabel = 'proportion correct';
    endif
  endif
  xlabel(ax, opts.xlabel, 'fontsize', 13);
  ylabel(ax, opts.ylabel, 'fontsize', 13);
  if ! isempty(opts.title)
    title(ax, opts.title, 'fontsize', 13);
  endif
  % A rising curve leaves the bottom right and the top left empty: the legend goes to the
  % one, the parameters to the other (mirrored for a falling curve).
  rising = yy(end) >= yy(1);
  if rising
    where = 'southeast';
    corner = [0.03, 0.95];
    align = 'left';
  else
    where = 'southwest';
    corner = [0.97, 0.95];
    align = 'right';
  endif
  hl = legend(ax, handles, labels, 'location', where, 'fontsize', 11);
  set(hl, 'color', [1 1 1]);
  % One text per line: the gnuplot toolkit cannot draw a text with a line break.
  lines = parameter_text(est);
  for i = 1:numel(lines)
    text(ax, corner(1), corner(2) - 0.055 * (i - 1), lines{i}, 'units', 'normalized', ...
         'horizontalalignment', align, 'verticalalignment', 'top', 'fontsize', 12);
  endfor
  box(ax, 'on');
  hold(ax, 'off');
endfunction

function opts = options(args)
  opts = struct('shape', 'logistic', 'conf', [0.023 0.159 0.841 0.977], 'limits', '', ...
                'format', '', 'title', '', 'xlabel', 'stimulus level x', ...
                'ylabel', '', 'n_intervals', 2, 'logx', false, 'max_trials', [], ...
                'psi_th', [], 'figure', [], 'band', []);
  if mod(numel(args), 2) != 0
    error('kelvora_plot: options come in name, value pairs');
  endif
  for k = 1:2:numel(args)
    name = args{k};
    if ! ischar(name) || ! isfield(opts, lower(name))
      error('kelvora_plot: unknown option "%s"', num2str(name));
    endif
    opts.(lower(name)) = args{k + 1};
  endfor
endfunction

function [x, p, n] = observed(data, format)
  x = data(:, 1);
  y = data(:, 2);
  z = data(:, 3);
  if isempty(format)
    if any(y != round(y))
      format = 'xyn';
    elseif all(y <= z)
      format = 'xrn';
    else
      format = 'xrw';
    endif
  endif
  switch lower(format)
    case 'xyn'
      p = y;
      if any(p > 1)
        p = p / 100;
      endif
      n = z;
    case 'xrn'
      n = z;
      p = y ./ n;
    case 'xrw'
      n = y + z;
      p = y ./ n;
    otherwise
      error('kelvora_plot: unknown format "%s"', format);
  endswitch
endfunction

function [F, name] = shape_function(text)
  names = {'cumulative Gaussian', 'Gumbel', 'logistic', 'Weibull', 'linear'};
  k = find(strncmpi(names, text, numel(text)), 1);
  if isempty(k)
    error('kelvora_plot: unknown shape "%s"', text);
  endif
  name = names{k};
  switch k
    case 1
      F = @(x, a, b) 0.5 + 0.5 * erf((x - a) / (b * sqrt(2)));
    case 2
      F = @(x, a, b) 1 - exp(-exp((x - a) / b));
    case 3
      F = @(x, a, b) 1 ./ (1 + exp((a - x) / b));
    case 4
      F = @(x, a, b) 1 - exp(-(max(x, 0) / a) .^ b);
    case 5
      F = @(x, a, b) min(1, max(0, 0.5 + b * (x - a)));
  endswitch
endfunction

function [t, lims, which] = threshold_values(th, which, key = '#write_th')
  t = zeros(1, 0);
  lims = zeros(0, 0);
  if isempty(th)
    return;
  endif
  if ! isstruct(th) || ! isfield(th, 'est')
    if strcmp(key, '#write_th')
      error('kelvora_plot: TH must be the struct written by #write_th (with the field est)');
    endif
    error('kelvora_plot: ''psi_th'' must be the struct written by %s (with the field est)', key);
  endif
  if isempty(th.est)
    return;
  endif
  t = th.est(1, :);
  if isempty(which)
    if isfield(th, 'lims') && any(isfinite(th.lims(:)))
      which = 'lims';
    else
      which = 'quant';
    endif
  endif
  if isfield(th, which) && ! isempty(th.(which))
    lims = th.(which);
    if columns(lims) != numel(t)
      error('kelvora_plot: TH.%s has %d columns for %d thresholds', which, columns(lims), numel(t));
    endif
  endif
endfunction

function m = with_rows(m, r, n)
  if isempty(m)
    m = NaN(r, n);
  endif
endfunction

function s = number(v)
  if v != 0 && abs(v) < 1e-3
    s = sprintf('%.1e', v);
  else
    s = sprintf('%.3g', v);
  endif
endfunction

function lines = parameter_text(est)
  lines = {sprintf('\\alpha = %s,  \\beta = %s', number(est(1)), number(est(2))), ...
           sprintf('\\gamma = %s,  \\lambda = %s', number(est(3)), number(est(4)))};
endfunction

function s = interval_label(conf, k, npairs, which)
  if strcmp(which, 'lims')
    kind = 'BCa';
  else
    kind = 'percentile';
  endif
  if numel(conf) == 2 * npairs
    s = sprintf('%.3g%% %s interval', 100 * (conf(end + 1 - k) - conf(k)), kind);
  else
    s = sprintf('%s interval', kind);
  endif
endfunction
