## KELVORA_POSTERIOR_PLOT  Plot the marginal posteriors of a grid posterior.
##
##   h = kelvora_posterior_plot(marginals)
##   h = kelvora_posterior_plot(marginals, post, 'figure', h)
##
## MARGINALS is the result of '#write_post_marginals NAME' of a job with '#posterior grid':
## one row per node, the nodes and the marginal density of alpha, beta, gamma and lambda in
## columns 1-2, 3-4, 5-6 and 7-8 (NaN for a fixed parameter). POST, the parameters' post
## member ('#write_pa_post NAME', or NAME.post of '#write_pa NAME'), marks the median (its
## second row) and the credible limits (its rows 4 on) of each parameter. One panel per free
## parameter; returns the figure handle.
##
## See also: kelvora, kelvora_plot.

function h = kelvora_posterior_plot(marginals, post, varargin)
  if nargin < 1
    print_usage();
  endif
  if nargin < 2
    post = [];
  endif
  if ! isnumeric(marginals) || size(marginals, 2) != 8
    error('kelvora_posterior_plot: MARGINALS must have the 8 columns of #write_post_marginals');
  endif
  if ! isempty(post) && (! isnumeric(post) || size(post, 2) != 4 || size(post, 1) < 3)
    error('kelvora_posterior_plot: POST must be the 4-column post member of the parameters');
  endif
  figure_handle = [];
  for k = 1:2:numel(varargin)
    if ! ischar(varargin{k}) || ! strcmpi(varargin{k}, 'figure') || k == numel(varargin)
      error('kelvora_posterior_plot: the only option is ''figure'', followed by a handle');
    endif
    figure_handle = varargin{k + 1};
  endfor
  names = {'alpha', 'beta', 'gamma', 'lambda'};
  shown = find(any(isfinite(marginals(:, 1:2:end)), 1));
  if isempty(shown)
    error('kelvora_posterior_plot: no parameter has a marginal (every one is fixed)');
  endif
  if isempty(figure_handle)
    h = figure();
  else
    h = figure_handle;
  endif
  clf(h);
  for i = 1:numel(shown)
    p = shown(i);
    keep = isfinite(marginals(:, 2 * p - 1));
    nodes = marginals(keep, 2 * p - 1);
    density = marginals(keep, 2 * p);
    ax = subplot(1, numel(shown), i, 'parent', h);
    hold(ax, 'on');
    fill(ax, [nodes; flipud(nodes)], [density; zeros(size(density))], [0.80 0.86 0.95], ...
         'edgecolor', 'none');
    plot(ax, nodes, density, '-', 'color', [0.05 0.30 0.65], 'linewidth', 2);
    if ! isempty(post)
      top = max(density);
      plot(ax, post(2, p) * [1 1], [0 top], '-', 'color', [0.80 0.25 0.10], 'linewidth', 1.5);
      for r = 4:size(post, 1)
        plot(ax, post(r, p) * [1 1], [0 top], '--', 'color', [0.80 0.25 0.10]);
      endfor
    endif
    xlabel(ax, names{p});
    ylabel(ax, 'posterior density');
    hold(ax, 'off');
  endfor
endfunction
