function test_plot_study()
  % kelvora_plot_study draws a study's result headless: a joint study as one panel per unit
  % with its conditions in colour and its shared parameters in the title, the curves the
  % engine evaluates from the fitted parameters, thresholds with their limits on top, the
  % size legend, labels from the data, a log x axis on request, and thresholds on psi as
  % squares; bad options are errors that name them.
  data = kv_study_trials();
  r = kelvora_study(data, 'x', 'level', 'correct', 'response', 'by', 'subject', ...
                    'conditions', 'condition', 'model', struct('lambda', 'shared', 'beta', 'shared'), ...
                    'prefs', sprintf('#shape Weibull\n#runs 199\n#random_seed 7'));
  [folder, cleanup] = kv_tempdir();

  % The curve the figures draw is the engine's psi of the fitted parameters: at the blocks'
  % levels it is the blocks table's psi, which the study runner computed on its own.
  for g = 1:numel(r.groups)
    key = r.groups(g).key;
    rows = strcmp(r.blocks.subject, key{1}) & strcmp(r.blocks.condition, key{2});
    at = strcmp(r.params.subject, key{1}) & strcmp(r.params.condition, key{2});
    [psi, shape] = kelvora_study_mex('curve', r.groups(g).prefs, r.params.est(at)', r.blocks.x(rows));
    assert(strcmp(shape, 'Weibull'), 'shape %s', shape);
    assert(max(abs(psi(:) - r.blocks.psi(rows))) < 1e-12, 'group %d: curve off the blocks'' psi', g);
  end
  expect_error(@() kelvora_study_mex('curve', '', [1 1 0], 1), ['kelvora_study_mex: ' ...
               'kelvora_study_mex(''curve'', prefs, params, x) takes a text, four parameters and the levels']);
  expect_error(@() kelvora_study_mex('curve', '#shape sigmoid', [1 1 0 0], 1), ...
               sprintf(['kelvora_study_mex: Unknown SHAPE "sigmoid" - recognized values are:\n' ...
                        '\tcumulative Gaussian\n\tGumbel\n\tlogistic\n\tWeibull\n\tlinear']));

  h = kv_headless_figure([0 0 1260 400]);
  got = kelvora_plot_study(r, 'figure', h);
  assert(got == h, 'kelvora_plot_study must return the figure it drew into');
  panels = flipud(findobj(h, 'type', 'axes', '-not', 'tag', 'legend'));
  assert(numel(panels) == 3, '%d panels', numel(panels));
  titles = arrayfun(@(ax) get(get(ax, 'title'), 'string'), panels, 'uniformoutput', false);
  assert(isequal(titles', strcat({'subject=s1', 'subject=s2', 'subject=s3'}, ...
                                 '; beta shared, lambda shared')), 'titles %s', strjoin(titles', ' | '));
  assert(strcmp(get(get(panels(1), 'xlabel'), 'string'), 'level'));
  assert(strcmp(get(get(panels(1), 'ylabel'), 'string'), 'proportion correct'));
  assert(strcmp(get(panels(1), 'xscale'), 'linear'));
  entries = get(legend(panels(1)), 'string');
  assert(isequal(entries, {'condition=A', 'condition=B', '30 trials'}), 'legend %s', ...
         strjoin(entries, ' | '));
  for k = 1:3
    ax = panels(k);
    subject = sprintf('s%d', k);
    % One disc per block of the unit (and the legend's in the first panel), two curves in
    % the conditions' colours over the data's range with 4% on either side.
    blocks = sum(strcmp(r.blocks.subject, subject));
    discs = findobj(ax, 'type', 'line', 'marker', 'o');
    assert(numel(discs) == blocks + (k == 1), 'panel %d: %d discs for %d blocks', k, numel(discs), blocks);
    curves = findobj(ax, 'type', 'line', 'linestyle', '-', 'marker', 'none', 'linewidth', 2);
    curves = curves(cellfun(@numel, get(curves, 'xdata')) > 2);
    assert(numel(curves) == 2, 'panel %d: %d curves', k, numel(curves));
    colours = sortrows(cell2mat(get(curves, 'color')));
    assert(max(abs(colours - sortrows([0.122 0.467 0.706; 1 0.498 0.055]))(:)) < 1e-12);
    xx = get(curves(1), 'xdata');
    x = r.blocks.x(strcmp(r.blocks.subject, subject));
    span = max(x) - min(x);
    assert(abs(xx(1) - (min(x) - 0.04 * span)) < 1e-12 && abs(xx(end) - (max(x) + 0.04 * span)) < 1e-12);
    % Three thresholds per condition, each a diamond under its limits: the outer limits'
    % caps are drawn after (on top of) the diamonds.
    children = get(ax, 'children');
    diamonds = find(strcmp(get(children, 'marker'), 'd'));
    assert(numel(diamonds) == 2, 'panel %d: %d sets of diamonds', k, numel(diamonds));
    assert(all(cellfun(@numel, get(children(diamonds), 'xdata')) == 3));
    caps = find(cellfun(@(y) numel(y) == 2 && y(1) != y(2), get(children, 'ydata')));
    assert(numel(caps) >= 6 && max(caps) < max(diamonds) && min(caps) < min(diamonds), ...
           'panel %d: the caps are not on top of the diamonds', k);
  end
  file = fullfile(folder, 'joint.png');
  print(h, '-dpngcairo', file);
  close(h);
  [height, width, count] = kv_png_colors(file, [0.122 0.467 0.706; 1 0.498 0.055]);
  assert(height == 400 && width == 1260, 'the PNG is %dx%d', width, height);
  assert(all(count > 500), 'joint figure colours %s', mat2str(count'));

  % Groups by subject and condition with thresholds on psi, a yes/no task, on a log axis:
  % one panel per group, squares at the levels of psi, and the legend names both kinds.
  r = kelvora_study(data, 'x', 'level', 'correct', 'response', 'by', {'subject', 'condition'}, ...
                    'prefs', sprintf('#shape Weibull\n#n_intervals 1\n#runs 49\n#random_seed 7\n#psi_cuts 0.75'));
  h = kv_headless_figure([0 0 1260 760]);
  kelvora_plot_study(r, 'figure', h, 'logx', true, 'size_legend', [10 30], 'xlabel', 'contrast');
  panels = flipud(findobj(h, 'type', 'axes', '-not', 'tag', 'legend'));
  assert(numel(panels) == 6, '%d panels', numel(panels));
  assert(strcmp(get(get(panels(1), 'title'), 'string'), 'subject=s1, condition=A'));
  assert(all(strcmp(get(panels, 'xscale'), 'log')));
  assert(strcmp(get(get(panels(4), 'xlabel'), 'string'), 'contrast'));
  assert(strcmp(get(get(panels(1), 'ylabel'), 'string'), 'proportion of response'));
  entries = get(legend(panels(1)), 'string');
  assert(isequal(entries, {'10 trials', '30 trials', 'thresholds at F = 0.2, 0.5, 0.8', ...
                           'thresholds at psi = 0.75'}), 'legend %s', strjoin(entries, ' | '));
  % The group's square and the legend's (at NaN).
  squares = findobj(panels(1), 'type', 'line', 'marker', 's');
  at = cell2mat(get(squares, 'xdata'));
  assert(numel(squares) == 2 && isequal(at(isfinite(at)), r.psi_thresholds.est(1)), ...
         'squares at %s', mat2str(at));
  assert(get(squares(isfinite(at)), 'ydata') == 0.75);
  close(h);

  % Without conditions no colour unless asked for: one grouping column in colour makes the
  % panels of the others.
  h = kv_headless_figure([0 0 1260 400]);
  kelvora_plot_study(r, 'figure', h, 'colour', 'condition', 'show_psi_thresholds', false, ...
                     'ylabel', 'P(yes)');
  panels = flipud(findobj(h, 'type', 'axes', '-not', 'tag', 'legend'));
  assert(numel(panels) == 3 && strcmp(get(get(panels(1), 'ylabel'), 'string'), 'P(yes)'));
  assert(isempty(findobj(h, 'type', 'line', 'marker', 's')));
  entries = get(legend(panels(1)), 'string');
  assert(isequal(entries(1:2), {'condition=A', 'condition=B'}), 'legend %s', strjoin(entries, ' | '));
  close(h);

  visible = get(0, 'defaultfigurevisible');
  set(0, 'defaultfigurevisible', 'off');
  restore = onCleanup(@() set(0, 'defaultfigurevisible', visible));
  expect_error(@() kelvora_plot_study(r, 'colour', 'level'), ['kelvora_plot_study: colour ' ...
               '"level" is not one of the grouping columns: subject, condition']);
  expect_error(@() kelvora_plot_study(r, 'color', 'condition'), ...
               'kelvora_plot_study: unknown option "color"');
  expect_error(@() kelvora_plot_study(struct('params', 1)), ...
               'kelvora_plot_study: R must be the result of kelvora_study');
  r.blocks.x(1) = 0;
  expect_error(@() kelvora_plot_study(r, 'logx', true), ...
               'kelvora_plot_study: ''logx'' needs every stimulus level above 0');
end
