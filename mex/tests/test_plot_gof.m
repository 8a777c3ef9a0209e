function test_plot_gof()
  % kelvora_plot_gof draws the engine's residuals (#write_residuals) headless: three panels
  % with their labels, one marker per block at its residual, the simulated deviances as bars
  % with the observed D marked and named in the legend, and a log x axis on request.
  data = kv_selftest_data();
  [est, stats, sim, simstats] = kelvora(data, sprintf(['#shape Weibull\n#runs 299\n' ...
      '#random_seed 12\n#verbose false\n#write_residuals res\n#write_st_cpe cpe']));
  assert(isequal(size(res), [rows(data), 4]), 'residuals %s', mat2str(size(res)));
  % The residuals are the engine's: their squares add up to its deviance.
  assert(abs(sum(res(:, 4) .^ 2) - stats(1)) < 1e-9, 'sum of squares %g, D %g', ...
         sum(res(:, 4) .^ 2), stats(1));
  [folder, cleanup] = kv_tempdir();
  dots = [0.05 0.30 0.65];
  bars = [0.75 0.75 0.75];
  observed = [0.80 0.15 0.10];

  h = kv_headless_figure([0 0 1200 420]);
  got = kelvora_plot_gof(res, stats, simstats, 'cpe', cpe, 'figure', h, 'logx', true, ...
                         'xlabel', 'contrast');
  assert(got == h, 'kelvora_plot_gof must return the figure it drew into');
  panels = flipud(findobj(h, 'type', 'axes', '-not', 'tag', 'legend'));
  assert(numel(panels) == 3, '%d panels', numel(panels));
  labels = arrayfun(@(ax) get(get(ax, 'xlabel'), 'string'), panels, 'uniformoutput', false);
  assert(isequal(labels', {'contrast', 'predicted psi', 'deviance D'}), 'x labels %s', ...
         strjoin(labels', ' | '));
  assert(strcmp(get(panels(1), 'xscale'), 'log') && strcmp(get(panels(2), 'xscale'), 'linear'));
  assert(strcmp(get(get(panels(1), 'title'), 'string'), ...
                sprintf('D = %.3g; r_{kd} = %.3g (against block order)', stats(1), stats(3))));
  for k = 1:2
    markers = findobj(panels(k), 'type', 'line', 'marker', 'o');
    assert(numel(markers) == rows(res), '%d markers in panel %d', numel(markers), k);
    y = sort(cellfun(@(v) v, get(markers, 'ydata')));
    assert(max(abs(y - sort(res(:, 4)))) == 0, 'markers at %s', mat2str(y'));
  end
  x = sort(cellfun(@(v) v, get(findobj(panels(2), 'type', 'line', 'marker', 'o'), 'xdata')));
  assert(isequal(x, sort(res(:, 3))), 'predicted psi %s', mat2str(x'));
  entries = get(legend(panels(3)), 'string');
  assert(isequal(entries, {'299 simulations', sprintf('observed D = %.3g, cpe %.3g', stats(1), cpe(1))}), ...
         'legend entries %s', strjoin(entries, ' | '));
  file = fullfile(folder, 'gof.png');
  print(h, '-dpngcairo', file);
  close(h);
  [height, width, count] = kv_png_colors(file, [dots; bars; observed]);
  assert(height == 420 && width == 1200, 'the PNG is %dx%d', width, height);
  assert(all(count > 150), 'gof colours %s', mat2str(count'));

  % Without simulations the third panel says so.
  [~, stats0] = kelvora(data, sprintf('#shape Weibull\n#verbose false\n#write_residuals r0'));
  h = kv_headless_figure([0 0 1200 420]);
  kelvora_plot_gof(r0, stats0, [], 'figure', h);
  assert(! isempty(findobj(h, 'type', 'text', 'string', 'no simulations (runs = 0)')));
  close(h);

  expect_error(@() kelvora_plot_gof(res(:, 1:3), stats), ['kelvora_plot_gof: RES must be the ' ...
               'blocks'' residuals written by #write_residuals (four columns: x, trials, psi, residual)']);
  expect_error(@() kelvora_plot_gof(res, stats(1:2)), ...
               'kelvora_plot_gof: STATS must be kelvora''s second output: D, r_pd and r_kd');
  expect_error(@() kelvora_plot_gof(res, stats, [], 'colour', 'red'), ...
               'kelvora_plot_gof: unknown option "colour"');
  expect_error(@() kelvora_plot_gof([0 40 0.5 0.1; 1 40 0.6 0.2], stats, [], 'logx', true), ...
               'kelvora_plot_gof: ''logx'' needs every stimulus level above 0');
end
