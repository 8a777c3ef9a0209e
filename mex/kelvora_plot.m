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
##     range of the data and of the intervals, with the four parameters in a corner;
##   - each threshold as a diamond on the curve, with its confidence intervals as horizontal
##     bars at the level psi takes there: the outer pair of confidence levels as a thin bar
##     with end marks, the inner pair as a thick bar.
##
## Options (name, value):
##   'shape'   the shape of F used in the fit: 'logistic' (default), 'cumulative Gaussian',
##             'Gumbel', 'Weibull', 'linear' (abbreviations as in kelvora)
##   'conf'    the confidence levels of the rows of the limits, as given to kelvora's #conf
##             (default [0.023 0.159 0.841 0.977], kelvora's default); they label the bars
##   'limits'  'lims' (BCa limits, the default when present) or 'quant' (percentile limits)
##   'format'  'xyn', 'xrw' or 'xrn' (default: guessed from the numbers, as kelvora does)
##   'title', 'xlabel', 'ylabel'   texts for the axes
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

  if isempty(opts.figure)
    h = figure('position', [100 100 800 560]);
  else
    h = opts.figure;
    set(0, 'currentfigure', h);
  endif
  clf(h);
  ax = axes('parent', h, 'fontsize', 12, 'linewidth', 1);
  hold(ax, 'on');

  % The curve spans the data and every interval end, with a margin.
  ends = [x; t(:); lims(isfinite(lims))];
  lo = min(ends);
  hi = max(ends);
  span = max(hi - lo, eps(hi));
  xlim_ = [lo - 0.06 * span, hi + 0.06 * span];
  if strcmp(shape, 'Weibull')
    xlim_(1) = max(xlim_(1), 0);
  endif
  xx = linspace(xlim_(1), xlim_(2), 500);
  yy = psi(xx);

  curve_color = [0.05 0.30 0.65];
  ci_color = [0.80 0.25 0.10];
  data_color = [0.15 0.15 0.15];

  handles = plot(ax, xx, yy, '-', 'color', curve_color, 'linewidth', 2.5);
  labels = {sprintf('%s fit', shape)};

  % Observed proportions, one marker per block so that its size is set in the same unit as
  % the legend's: the marker's area (its size squared) is proportional to the trials.
  size_max = 12;
  sizes = max(size_max * sqrt(n / max(n)), 3);
  for i = 1:numel(x)
    hd = plot(ax, x(i), p(i), 'o', 'markersize', sizes(i), 'markerfacecolor', data_color, ...
              'markeredgecolor', [1 1 1], 'linewidth', 0.5);
  endfor
  handles(end + 1) = hd;
  labels{end + 1} = data_label(n);

  % Confidence intervals over the data, so that no marker hides an interval's end. The
  % outermost pair of levels is a thin line with end marks; each inner pair a band, drawn
  % as a filled rectangle because the ends of short thick lines render unevenly.
  npairs = floor(rows(lims) / 2);
  conf = sort(opts.conf(:)');
  level = psi(t);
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

  if ! isempty(t)
    good = isfinite(t) & isfinite(level);
    if any(good)
      handles(end + 1) = plot(ax, t(good), level(good), 'd', 'markersize', 10, 'linewidth', 1, ...
                              'markeredgecolor', [1 1 1], 'markerfacecolor', [0.45 0.08 0.02]);
      labels{end + 1} = 'thresholds';
    endif
  endif

  bottom = min([est(3); p(:)]);
  bottom = max(0, floor((bottom - 0.05) * 20) / 20);
  top = min(1.05, max([1; p(:)]) + 0.03);
  axis(ax, [xlim_, bottom, top]);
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
                'ylabel', 'proportion correct', 'figure', []);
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

function [t, lims, which] = threshold_values(th, which)
  t = zeros(1, 0);
  lims = zeros(0, 0);
  if isempty(th)
    return;
  endif
  if ! isstruct(th) || ! isfield(th, 'est')
    error('kelvora_plot: TH must be the struct written by #write_th (with the field est)');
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

function s = data_label(n)
  if min(n) == max(n)
    s = sprintf('data (%g trials per point)', n(1));
  else
    s = sprintf('data (%g-%g trials, area \\propto n)', min(n), max(n));
  endif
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
