function test_plot()
  % kelvora_plot draws headless and the PNG holds what it should: the curve, the data, the
  % confidence intervals and the threshold markers, each in its colour.
  data = kv_selftest_data();
  est = kelvora(data, sprintf(['#shape Weibull\n#runs 199\n#random_seed 12\n#verbose false\n' ...
                               '#write_th th']));
  [folder, cleanup] = kv_tempdir();
  curve = [0.05 0.30 0.65];
  ci = [0.80 0.25 0.10];
  dots = [0.15 0.15 0.15];
  diamond = [0.45 0.08 0.02];

  h = kv_headless_figure([0 0 800 560]);
  got = kelvora_plot(data, est, th, 'shape', 'Weibull', 'figure', h, 'title', 'self-test data');
  assert(got == h, 'kelvora_plot must return the figure it drew into');
  file = fullfile(folder, 'fit.png');
  print(h, '-dpngcairo', file);
  close(h);
  [height, width, count] = kv_png_colors(file, [curve; ci; dots; diamond]);
  assert(height == 560 && width == 800, 'the PNG is %dx%d', width, height);
  for k = 1:4
    assert(count(k) > 200, 'colour %d has only %d pixels in the plot', k, count(k));
  end

  % Without thresholds only the curve and the data are drawn; a figure of its own (kept
  % invisible through the default, so that no window opens where there is a display).
  visible = get(0, 'defaultfigurevisible');
  set(0, 'defaultfigurevisible', 'off');
  restore = onCleanup(@() set(0, 'defaultfigurevisible', visible));
  h = kelvora_plot(data, est, [], 'shape', 'Weibull');
  file = fullfile(folder, 'bare.png');
  print(h, '-dpngcairo', file);
  close(h);
  [~, ~, count] = kv_png_colors(file, [curve; ci; dots]);
  assert(count(1) > 200 && count(3) > 200 && count(2) == 0, 'bare plot colours %s', mat2str(count'));

  % Percentile limits, percent data and a falling curve draw too.
  falling = [1 90 40; 2 80 40; 3 60 40; 4 35 40; 5 20 40];
  e = kelvora(falling, sprintf('#n_intervals 1\n#matrix_format xyn\n#runs 99\n#random_seed 1\n#verbose false\n#write_th t'));
  h = kv_headless_figure([0 0 640 480]);
  kelvora_plot(falling, e, t, 'format', 'xyn', 'limits', 'quant', 'figure', h);
  file = fullfile(folder, 'falling.png');
  print(h, '-dpngcairo', file);
  close(h);
  [~, ~, count] = kv_png_colors(file, [curve; ci]);
  assert(all(count > 100), 'falling plot colours %s', mat2str(count'));

  % What the figure holds: labels from the task, a log x axis, the legend's entries (the curve,
  % the marker sizes, the intervals, the thresholds), the curve over the data's range only.
  h = kv_headless_figure([0 0 800 560]);
  blocks = [1 20 20; 2 30 10; 4 38 2; 8 40 0];
  kelvora_plot(blocks, est, th, 'shape', 'Weibull', 'figure', h, 'logx', true, ...
               'n_intervals', 1, 'max_trials', 80);
  ax = get(h, 'currentaxes');
  assert(strcmp(get(ax, 'xscale'), 'log'), 'the x axis is %s', get(ax, 'xscale'));
  assert(strcmp(get(get(ax, 'ylabel'), 'string'), 'proportion of yes answers'));
  assert(strcmp(get(get(ax, 'xlabel'), 'string'), 'stimulus level x'));
  entries = get(legend(ax), 'string');
  assert(isequal(entries(1:3), {'Weibull fit', '40 trials', 'thresholds'}), ...
         'legend entries %s', strjoin(entries, ' | '));
  assert(any(strcmp(entries, '95.4% BCa interval')), 'legend entries %s', strjoin(entries, ' | '));
  curves = findobj(ax, 'type', 'line', 'linewidth', 2.5);
  xx = get(curves(1), 'xdata');
  span = log10(8) - log10(1);
  assert(abs(log10(xx(1)) - (0 - 0.04 * span)) < 1e-12 && abs(log10(xx(end)) - (log10(8) + 0.04 * span)) < 1e-12);
  % One marker per block and one per size in the legend; 40 trials of 80 have half the area.
  dots = findobj(ax, 'type', 'line', 'marker', 'o');
  assert(numel(dots) == rows(blocks) + 1, '%d round markers', numel(dots));
  sizes = get(dots, 'markersize');
  assert(abs(max([sizes{:}]) - 12 * sqrt(0.5)) < 1e-12, 'largest marker %g', max([sizes{:}]));
  close(h);
  expect_error(@() kelvora_plot([0 5 5; 1 8 2], est, [], 'logx', true), ...
               'kelvora_plot: ''logx'' needs every stimulus level above 0');

  % Thresholds on psi beside those on F: squares at their levels, and a legend that names
  % both kinds; a level the fit never reaches is left out.
  est = kelvora(data, sprintf(['#shape Weibull\n#runs 199\n#random_seed 12\n#verbose false\n' ...
                               '#write_th th\n#psi_cuts 0.4 0.75 0.95\n#write_psi_th pth']));
  assert(isnan(pth.est(1)) && all(isfinite(pth.est(2:3))), 'psi thresholds %s', mat2str(pth.est));
  h = kv_headless_figure([0 0 800 560]);
  kelvora_plot(data, est, th, 'shape', 'Weibull', 'figure', h, 'psi_th', pth);
  ax = get(h, 'currentaxes');
  entries = get(legend(ax), 'string');
  assert(any(strcmp(entries, 'thresholds on F')), 'legend entries %s', strjoin(entries, ' | '));
  assert(any(strcmp(entries, 'thresholds on psi at 0.75, 0.95')), 'legend entries %s', ...
         strjoin(entries, ' | '));
  squares = findobj(ax, 'type', 'line', 'marker', 's');
  assert(numel(squares) == 1 && max(abs(get(squares, 'ydata') - [0.75 0.95])) < 1e-9, ...
         'squares at %s', mat2str(get(squares, 'ydata')));
  assert(isequal(get(squares, 'xdata'), pth.est(2:3)), 'squares at x %s', mat2str(get(squares, 'xdata')));
  file = fullfile(folder, 'psi.png');
  print(h, '-dpngcairo', file);
  close(h);
  [~, ~, count] = kv_png_colors(file, [curve; ci; diamond]);
  assert(all(count > 200), 'psi plot colours %s', mat2str(count'));
  expect_error(@() kelvora_plot(data, est, th, 'psi_th', 3), ...
               'kelvora_plot: ''psi_th'' must be the struct written by #write_psi_th (with the field est)');

  expect_error(@() kelvora_plot(data(:, 1:2), est), ...
               'kelvora_plot: DATA must be a matrix with three columns and EST have four elements');
  expect_error(@() kelvora_plot(data, est, th, 'colour', 'red'), 'kelvora_plot: unknown option "colour"');
  expect_error(@() kelvora_plot(data, est, th, 'shape', 'sigmoid'), 'kelvora_plot: unknown shape "sigmoid"');
end
