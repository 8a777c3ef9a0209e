## KELVORA_PLOT_STUDY  The figure of a study: one panel per group, or per unit of a joint fit.
##
##   h = kelvora_plot_study(r)
##   h = kelvora_plot_study(r, 'colour', 'condition', 'logx', true, 'xlabel', 'contrast', ...)
##
## R is what kelvora_study returns. Each panel shows, for each fitted group in it,
##   - the blocks' proportions (the blocks table) as discs whose area is proportional to the
##     block's trials, on one scale for every panel;
##   - the fitted curve, from the group's estimates in the params table, evaluated by the
##     engine over the group's range of levels with a margin of 4% of it on either side
##     (never below 0 when no level is);
##   - each threshold (the thresholds table) as a diamond on the curve, with its limits on
##     top of everything else: the outermost pair of confidence levels as a thin bar with
##     caps, the inner pairs as thick bars (BCa limits where the study has any, else
##     percentile limits);
##   - with '#psi_cuts', the thresholds on psi (psi_thresholds) as squares at their levels of
##     psi, with their limits drawn alike; the legend then names the two kinds ("thresholds
##     at F = 0.2, 0.5, 0.8", "thresholds at psi = 0.75").
## The panels are the values of the grouping columns other than 'colour', in the groups'
## order; the groups of one panel are told apart by colour. With conditions, each unit is a
## panel, its conditions in colour, and the title names the parameters its conditions share
## (or model), e.g. "subject=s1; beta shared, lambda shared". Groups that could not be
## fitted are left out. The first panel holds the legend: the colours, the marker sizes
## ("40 trials") and the kinds of threshold.
##
## Options (name, value):
##   'colour'  the grouping column whose values are told apart by colour (default: the last
##             of the conditions; none without conditions, one panel per group)
##   'xlabel', 'ylabel'   the axis labels (default: the name of the x column, and
##             "proportion correct" for a forced-choice task or "proportion of <correct
##             column>" for a yes/no task, #n_intervals 1)
##   'logx'    true for a logarithmic x axis (every stimulus level must be above 0)
##   'marker_scale'   a factor on the markers' areas (default 1)
##   'size_legend'    the trials the legend shows markers for (default: about three round
##             numbers over the blocks' range); [] leaves them out
##   'show_thresholds', 'show_psi_thresholds'   false leaves the thresholds on F, or on
##             psi, out (default true)
##   'limits'  'lims' (BCa limits) or 'quant' (percentile limits), in place of the default
##   'legend'  false leaves the legend out (default true)
##   'figure'  an existing figure handle to draw into (default: a new figure, 420 x 340
##             pixels a panel)
## Returns the figure handle. Headless use as for kelvora_plot:
##   graphics_toolkit('gnuplot'); warning('off', 'Octave:gnuplot-graphics');
##   h = figure('visible', 'off', 'position', [0 0 1260 380]);
##   kelvora_plot_study(r, 'figure', h);
##   print(h, '-dpngcairo', 'study.png');
##
## See also: kelvora_study, kelvora_plot.

function h = kelvora_plot_study(r, varargin)
  if nargin < 1
    print_usage();
  endif
  needed = {'params', 'thresholds', 'blocks', 'groups', 'by', 'conditions', 'x', 'correct'};
  if ! isstruct(r) || numel(r) != 1 || ! all(isfield(r, needed))
    error('kelvora_plot_study: R must be the result of kelvora_study');
  endif
  columns = [r.by(:)', r.conditions(:)'];
  opts = options(varargin, r, columns);
  if opts.logx && any(r.blocks.x <= 0)
    error('kelvora_plot_study: ''logx'' needs every stimulus level above 0');
  endif
  fitted = find([r.groups.ok]);
  if isempty(fitted)
    error('kelvora_plot_study: no group of this study could be fitted');
  endif

  % The panel and the colour of each fitted group, in the groups' order.
  in_panel = ! strcmp(columns, opts.colour);
  in_colour = ! in_panel;
  panel_keys = {};
  colour_keys = {};
  panel_of = zeros(size(fitted));
  colour_of = ones(size(fitted));
  for i = 1:numel(fitted)
    key = r.groups(fitted(i)).key;
    [panel_keys, panel_of(i)] = place(panel_keys, key(in_panel));
    if any(in_colour)
      [colour_keys, colour_of(i)] = place(colour_keys, key{in_colour});
    endif
  endfor

  count = numel(panel_keys);
  cols = min(count, 3);
  nrows = ceil(count / cols);
  if isempty(opts.figure)
    h = figure('position', [100 100 420 * cols 340 * nrows]);
  else
    h = opts.figure;
    set(0, 'currentfigure', h);
  endif
  clf(h);

  % One size scale for every panel: a marker's area stands for the same trials everywhere.
  most = max(r.blocks.trials);
  marker_size = @(trials) max(9 * sqrt(opts.marker_scale * trials / most), 1);
  limits = limit_columns(r.thresholds, opts.limits);
  psi_table = [];
  if opts.show_psi_thresholds && isfield(r, 'psi_thresholds')
    psi_table = r.psi_thresholds;
  endif
  psi_limits = limit_columns(psi_table, opts.limits);
  [xl, yl] = axis_labels(r, opts);
  p_all = r.blocks.correct ./ r.blocks.trials;
  bottom = max(0, floor((min(p_all) - 0.05) * 20) / 20);
  top = min(1.05, max([1; p_all]) + 0.03);

  axes_ = zeros(1, count);
  spans = repmat([Inf -Inf], count, 1);
  for k = 1:count
    axes_(k) = subplot(nrows, cols, k, 'parent', h);
    % Room above each panel for its title and below it for the x label.
    set(axes_(k), 'position', get(axes_(k), 'position') + [0 0.04 0 -0.08] / nrows);
    set(axes_(k), 'fontsize', 10, 'linewidth', 1);
    hold(axes_(k), 'on');
    box(axes_(k), 'on');
  endfor
  for i = 1:numel(fitted)
    g = r.groups(fitted(i));
    ax = axes_(panel_of(i));
    colour = palette(colour_of(i));
    blocks = rows_of(r.blocks, columns, g.key);
    est = estimates(rows_of(r.params, columns, g.key));
    drawn = all(isfinite(est));
    % The curve under the data, the data under the thresholds and their limits.
    if drawn
      xx = curve_levels(blocks.x, opts.logx);
      plot(ax, xx, curve(g.prefs, est, xx), '-', 'color', colour, 'linewidth', 2);
    endif
    p = blocks.correct ./ blocks.trials;
    for b = 1:numel(blocks.x)
      plot(ax, blocks.x(b), p(b), 'o', 'markersize', marker_size(blocks.trials(b)), ...
           'markerfacecolor', colour, 'markeredgecolor', [1 1 1], 'linewidth', 0.5);
    endfor
    if ! drawn
      continue;
    endif
    ends = xx;
    if opts.show_thresholds
      th = rows_of(r.thresholds, columns, g.key);
      level = curve(g.prefs, est, th.est);
      ends = [ends, draw_thresholds(ax, th.est, level, limit_rows(th, limits), colour, 'd')];
    endif
    if ! isempty(psi_table)
      th = rows_of(psi_table, columns, g.key);
      ends = [ends, draw_thresholds(ax, th.est, th.psi_cut, limit_rows(th, psi_limits), ...
                                    colour, 's')];
    endif
    spans(panel_of(i), :) = [min([spans(panel_of(i), 1), ends]), ...
                             max([spans(panel_of(i), 2), ends])];
  endfor

  for k = 1:count
    ax = axes_(k);
    if all(isfinite(spans(k, :))) && spans(k, 2) > spans(k, 1)
      xlim(ax, widened(spans(k, :), opts.logx));
    endif
    ylim(ax, [bottom top]);
    if opts.logx
      % A panel without a curve (its estimates are NaN) spans the study's levels.
      span = spans(k, :);
      if ! all(isfinite(span))
        span = [min(r.blocks.x), max(r.blocks.x)];
      endif
      set_log_x(ax, span, r.blocks.x);
    endif
    title(ax, panel_title(r, columns, in_panel, panel_keys{k}, fitted(panel_of == k)), ...
          'fontsize', 10);
    if mod(k - 1, cols) == 0
      ylabel(ax, yl, 'fontsize', 11);
    endif
    if k > count - cols
      xlabel(ax, xl, 'fontsize', 11);
    endif
    hold(ax, 'off');
  endfor
  if opts.legend
    add_legend(axes_(1), r, opts, colour_keys, marker_size, psi_table);
  endif
endfunction

function opts = options(args, r, columns)
  opts = struct('colour', '', 'xlabel', '', 'ylabel', '', 'logx', false, 'marker_scale', 1, ...
                'size_legend', 'auto', 'show_thresholds', true, 'show_psi_thresholds', true, ...
                'limits', '', 'legend', true, 'figure', []);
  if ! isempty(r.conditions)
    opts.colour = r.conditions{end};
  endif
  if mod(numel(args), 2) != 0
    error('kelvora_plot_study: options come in name, value pairs');
  endif
  for k = 1:2:numel(args)
    name = args{k};
    if ! ischar(name) || ! isfield(opts, lower(name))
      error('kelvora_plot_study: unknown option "%s"', num2str(name));
    endif
    opts.(lower(name)) = args{k + 1};
  endfor
  if ! isempty(opts.colour) && ! any(strcmp(opts.colour, columns))
    error('kelvora_plot_study: colour "%s" is not one of the grouping columns: %s', ...
          num2str(opts.colour), strjoin(columns, ', '));
  endif
  if ! isempty(opts.limits) && ! any(strcmp(opts.limits, {'lims', 'quant'}))
    error('kelvora_plot_study: ''limits'' is ''lims'' or ''quant''');
  endif
  if ! (isnumeric(opts.marker_scale) && isscalar(opts.marker_scale) && opts.marker_scale > 0)
    error('kelvora_plot_study: ''marker_scale'' must be a number above 0');
  endif
endfunction

% The index of KEY in KEYS, appended when it is new.
function [keys, index] = place(keys, key)
  index = find(cellfun(@(k) isequal(k, key), keys), 1);
  if isempty(index)
    keys{end + 1} = key;
    index = numel(keys);
  endif
endfunction

% The rows of a table (a struct of columns) whose grouping columns hold the group's KEY, the
% texts the study runner gives for each value.
function t = rows_of(table, columns, key)
  names = fieldnames(table);
  keep = true(size(table.(names{1})));
  for c = 1:numel(columns)
    v = table.(columns{c});
    if iscell(v)
      keep &= strcmp(v, key{c});
    elseif islogical(v)
      keep &= v == strcmp(key{c}, 'true');
    else
      keep &= v == str2double(key{c});
    endif
  endfor
  t = struct();
  for n = 1:numel(names)
    t.(names{n}) = table.(names{n})(keep);
  endfor
endfunction

function est = estimates(params)
  names = {'alpha', 'beta', 'gamma', 'lambda'};
  est = NaN(1, 4);
  for k = 1:4
    at = strcmp(params.param, names{k});
    if any(at)
      est(k) = params.est(find(at, 1));
    endif
  endfor
endfunction

% psi at x, by the engine, for the group's job.
function psi = curve(prefs, est, x)
  psi = kelvora_study_mex('curve', prefs, est, double(x(:)'));
endfunction

% The names of the limit columns to draw: BCa (lims_) where any is finite, else percentile
% (quant_), unless WHICH names one kind.
function names = limit_columns(table, which)
  names = {};
  if isempty(table)
    return;
  endif
  all_names = fieldnames(table);
  kinds = {'lims_', 'quant_'};
  if ! isempty(which)
    kinds = {[which '_']};
  endif
  for k = 1:numel(kinds)
    names = all_names(strncmp(all_names, kinds{k}, numel(kinds{k})));
    if numel(names) >= 2
      values = cellfun(@(n) table.(n), names, 'uniformoutput', false);
      if any(isfinite([values{:}])(:)) || k == numel(kinds)
        return;
      endif
    endif
  endfor
  names = {};
endfunction

% One row per limit column, one column per threshold.
function m = limit_rows(th, names)
  m = zeros(numel(names), numel(th.est));
  for k = 1:numel(names)
    m(k, :) = th.(names{k})(:)';
  endfor
endfunction

% Each threshold as a marker on its level, its limits on top: the inner pairs as thick bars,
% the outer pair as a thin bar with caps. Returns the x of what it drew.
function ends = draw_thresholds(ax, at, level, lims, colour, marker)
  at = at(:)';
  level = level(:)';
  good = isfinite(at) & isfinite(level);
  ends = at(good);
  if ! any(good)
    return;
  endif
  plot(ax, at(good), level(good), marker, 'markersize', 8, 'linewidth', 1, ...
       'markerfacecolor', colour, 'markeredgecolor', [1 1 1]);
  pairs = floor(rows(lims) / 2);
  for k = pairs:-1:1
    a = lims(k, :);
    b = lims(end + 1 - k, :);
    ok = good & isfinite(a) & isfinite(b);
    for j = find(ok)
      if k == 1
        plot(ax, [a(j) b(j)], level(j) * [1 1], '-', 'color', colour, 'linewidth', 1.4);
        plot(ax, [a(j) a(j); b(j) b(j)]', level(j) + 0.022 * [-1 -1; 1 1], '-', ...
             'color', colour, 'linewidth', 1.4);
      else
        plot(ax, [a(j) b(j)], level(j) * [1 1], '-', 'color', colour, 'linewidth', 4);
      endif
    endfor
    ends = [ends, a(ok), b(ok)];
  endfor
endfunction

% The x limits of a panel: what it draws and a margin of 2% of that, so that no cap lies on
% the frame.
function span = widened(span, logx)
  if logx
    span = 10 .^ widened(log10(span), false);
  else
    span = span + 0.02 * diff(span) * [-1 1];
  endif
endfunction

% A log x axis labelled at 1, 2 and 5 of every decade, or at the data's levels where fewer
% than two of those fall inside it.
function set_log_x(ax, span, x)
  decades = floor(log10(span(1))):ceil(log10(span(2)));
  ticks = reshape([1; 2; 5] * 10 .^ decades, 1, []);
  ticks = ticks(ticks >= span(1) & ticks <= span(2));
  if numel(ticks) < 2
    ticks = unique(x(:))';
  endif
  set(ax, 'xscale', 'log', 'xtick', ticks, ...
      'xticklabel', arrayfun(@(v) sprintf('%g', v), ticks, 'uniformoutput', false));
endfunction

function [xl, yl] = axis_labels(r, opts)
  xl = opts.xlabel;
  if isempty(xl)
    xl = r.x;
  endif
  yl = opts.ylabel;
  if isempty(yl)
    if isfield(r, 'n_intervals') && r.n_intervals == 1
      yl = ['proportion of ' r.correct];
    else
      yl = 'proportion correct';
    endif
  endif
endfunction

% "subject=s1", and for a joint fit the parameters its conditions share or model.
function s = panel_title(r, columns, in_panel, key, groups)
  names = columns(in_panel);
  parts = cellfun(@(c, v) [c '=' v], names, key, 'uniformoutput', false);
  s = strjoin(parts, ', ');
  if isempty(s)
    s = 'all';
  endif
  if isempty(r.conditions) || ! isfield(r.params, 'joint')
    return;
  endif
  params = rows_of(r.params, columns, r.groups(groups(1)).key);
  joint = strcmp(params.joint, 'shared') | strcmp(params.joint, 'modelled');
  if any(joint)
    marked = cellfun(@(p, j) [p ' ' j], params.param(joint), params.joint(joint), ...
                     'uniformoutput', false);
    s = [s '; ' strjoin(marked', ', ')];
  endif
endfunction

% The legend of the first panel: the colours, the marker sizes and the kinds of threshold
% (where there are thresholds on psi), each entry an invisible (NaN) line of the panel that
% stands for what every panel draws.
function add_legend(ax, r, opts, colour_keys, marker_size, psi_table)
  handles = [];
  labels = {};
  hold(ax, 'on');
  for c = 1:numel(colour_keys)
    handles(end + 1) = plot(ax, NaN, NaN, '-', 'color', palette(c), 'linewidth', 2);
    labels{end + 1} = sprintf('%s=%s', opts.colour, colour_keys{c});
  endfor
  sizes = opts.size_legend;
  if ischar(sizes)
    sizes = round_sizes(r.blocks.trials);
  endif
  for trials = sizes(:)'
    handles(end + 1) = plot(ax, NaN, NaN, 'o', 'markersize', marker_size(trials), ...
                            'markerfacecolor', [0.5 0.5 0.5], 'markeredgecolor', [1 1 1]);
    labels{end + 1} = sprintf('%g trials', trials);
  endfor
  if ! isempty(psi_table) && ! isempty(psi_table.est)
    kinds = {'d', r.thresholds.cut, 'F'; 's', psi_table.psi_cut, 'psi'};
    if ! opts.show_thresholds
      kinds = kinds(2, :);
    endif
    for k = 1:rows(kinds)
      handles(end + 1) = plot(ax, NaN, NaN, kinds{k, 1}, 'markersize', 7, ...
                              'markerfacecolor', [0.3 0.3 0.3], 'markeredgecolor', [1 1 1]);
      levels = arrayfun(@(v) sprintf('%g', v), unique(kinds{k, 2})', 'uniformoutput', false);
      labels{end + 1} = sprintf('thresholds at %s = %s', kinds{k, 3}, strjoin(levels, ', '));
    endfor
  endif
  hold(ax, 'off');
  if ! isempty(handles)
    hl = legend(ax, handles, labels, 'location', 'southeast', 'fontsize', 8);
    set(hl, 'color', [1 1 1]);
  endif
endfunction

% The colours of matplotlib's default cycle, as Python's Study.plot gives the groups.
function c = palette(k)
  colours = [0.122 0.467 0.706; 1.000 0.498 0.055; 0.173 0.627 0.173; 0.839 0.153 0.157;
             0.580 0.404 0.741; 0.549 0.337 0.294; 0.890 0.467 0.761; 0.498 0.498 0.498;
             0.737 0.741 0.133; 0.090 0.745 0.812];
  c = colours(mod(k - 1, rows(colours)) + 1, :);
endfunction
