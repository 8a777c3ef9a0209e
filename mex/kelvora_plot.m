## KELVORA_PLOT  Plot data, fitted psychometric function and threshold confidence intervals.
##
##   h = kelvora_plot(data, est)
##   h = kelvora_plot(data, est, th)
##   h = kelvora_plot(data, est, th, 'shape', 'Weibull', 'cuts', [0.2 0.5 0.8], ...)
##
## DATA is the R x 3 data matrix given to kelvora, EST the 1 x 4 estimate (alpha, beta,
## gamma, lambda) and TH the thresholds as written by '#write_th NAME' (a struct with the
## fields est and lims or quant). Observed proportions are drawn as circles whose area grows
## with the number of trials, the fitted curve psi(x) over the range of the data, and each
## threshold's confidence intervals as horizontal bars at the level psi takes there: the
## outermost pair of confidence levels thin, the next pair thick.
##
## Options (name, value):
##   'shape'   the shape of F: 'logistic' (default), 'cumulative Gaussian', 'Gumbel',
##             'Weibull', 'linear' (abbreviations as in kelvora)
##   'cuts'    the levels of F of the thresholds (default [0.2 0.5 0.8])
##   'format'  'xyn', 'xrw' or 'xrn' (default: guessed from the numbers, as kelvora does)
##   'title'   a title for the axes
##   'figure'  an existing figure handle to draw into (default: a new figure)
## Returns the figure handle.
##
## See also: kelvora.

function h = kelvora_plot(data, est, th, varargin)
  if nargin < 2
    print_usage();
  endif
  if nargin < 3
    th = [];
  endif
  opts = struct('shape', 'logistic', 'cuts', [0.2 0.5 0.8], 'format', '', 'title', '', ...
                'figure', []);
  for k = 1:2:numel(varargin)
    opts.(lower(varargin{k})) = varargin{k + 1};
  endfor
  if size(data, 2) != 3 || numel(est) != 4
    error('kelvora_plot: DATA must have three columns and EST four elements');
  endif

  [x, p, n] = observed(data, opts.format);
  F = shape_function(opts.shape);
  psi = @(xx) est(3) + (1 - est(3) - est(4)) * F(xx, est(1), est(2));

  if isempty(opts.figure)
    h = figure();
  else
    h = opts.figure;
    set(0, "currentfigure", h);
  endif
  clf(h);
  ax = axes('parent', h);
  hold(ax, 'on');

  lo = min(x);
  hi = max(x);
  span = max(hi - lo, eps);
  xx = linspace(lo - 0.05 * span, hi + 0.05 * span, 400);
  if strncmpi(opts.shape, 'w', 1)
    xx = xx(xx >= 0);
  endif
  handles = plot(ax, xx, psi(xx), '-', 'linewidth', 2, 'color', [0 0.35 0.7]);
  labels = {'fitted \psi(x)'};

  area = 30 + 270 * n / max(n);
  scatter(ax, x, p, area, [0.1 0.1 0.1]);
  % The legend entry of a scatter group is unreliable across toolkits: stand in one marker, drawn over the first data point.
  handles(end + 1) = plot(ax, x(1), p(1), 'o', 'color', [0.1 0.1 0.1], 'markersize', 8);
  labels{end + 1} = 'observed (area: trials)';

  [t, lims] = threshold_values(th);
  if ! isempty(t)
    cuts = opts.cuts(:)';
    level = est(3) + (1 - est(3) - est(4)) * cuts(1:numel(t));
    first = true;
    for j = 1:numel(t)
      npairs = floor(size(lims, 1) / 2);
      for k = 1:npairs
        a = lims(k, j);
        b = lims(end + 1 - k, j);
        if isfinite(a) && isfinite(b)
          hb = plot(ax, [a b], level(j) * [1 1], '-', 'color', [0.8 0.2 0.1], ...
                    'linewidth', 1.5 + 4.5 * (k - 1));
          if first
            handles(end + 1) = hb;
            labels{end + 1} = 'thresholds with confidence intervals';
            first = false;
          endif
        endif
      endfor
      plot(ax, t(j), level(j), 'd', 'markersize', 6, 'color', [0.5 0.1 0.05], ...
           'linewidth', 2);
    endfor
  endif

  xlabel(ax, 'stimulus value x');
  ylabel(ax, 'proportion correct');
  ylim(ax, [max(0, min([est(3); p]) - 0.08), 1.02]);
  if ! isempty(opts.title)
    title(ax, opts.title);
  endif
  legend(ax, handles, labels, 'location', 'southeast');
  box(ax, 'on');
  hold(ax, 'off');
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

function F = shape_function(name)
  names = {'cumulative Gaussian', 'Gumbel', 'logistic', 'Weibull', 'linear'};
  k = find(strncmpi(names, name, numel(name)), 1);
  if isempty(k)
    error('kelvora_plot: unknown shape "%s"', name);
  endif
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

function [t, lims] = threshold_values(th)
  t = [];
  lims = [];
  if isempty(th) || ! isstruct(th) || ! isfield(th, 'est') || isempty(th.est)
    return;
  endif
  t = th.est(1, :);
  if isfield(th, 'lims') && ! isempty(th.lims) && any(isfinite(th.lims(:)))
    lims = th.lims;
  elseif isfield(th, 'quant')
    lims = th.quant;
  endif
endfunction
