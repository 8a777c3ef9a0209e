function test_posterior_plot()
  % '#posterior grid' from Octave: the bundles' post member, the band under the curve and the
  % marginal posteriors each in a panel of their own.
  data = kv_selftest_data();
  est = kelvora(data, sprintf(['#shape Weibull\n#posterior grid\n#verbose false\n' ...
                               '#write_pa pa\n#write_post_band band\n#write_post_marginals m']));
  assert(isequal(size(pa.post), [7 4]), 'pa.post is %s', mat2str(size(pa.post)));
  assert(all(diff(pa.post(4:end, 1)) > 0), 'credible limits of alpha in order');
  assert(isequal(size(band), [101 6]), 'band is %s', mat2str(size(band)));
  [folder, cleanup] = kv_tempdir();

  h = kv_headless_figure([0 0 800 560]);
  kelvora_plot(data, est, [], 'shape', 'Weibull', 'band', band, 'figure', h);
  file = fullfile(folder, 'band.png');
  print(h, '-dpngcairo', file);
  close(h);
  [~, ~, count] = kv_png_colors(file, [0.80 0.86 0.95; 0.05 0.30 0.65]);
  assert(all(count > 200), 'band plot colours %s', mat2str(count'));

  h = kv_headless_figure([0 0 900 300]);
  got = kelvora_posterior_plot(m, pa.post, 'figure', h);
  assert(got == h);
  labels = cellfun(@(ax) get(get(ax, 'xlabel'), 'string'), num2cell(findobj(h, 'type', 'axes')), ...
                   'uniformoutput', false);
  assert(isequal(sort(labels), sort({'alpha'; 'beta'; 'lambda'})), 'panels %s', strjoin(labels', ' '));
  close(h);

  expect_error(@() kelvora_plot(data, est, [], 'band', band(:, 1:3)), ...
               'kelvora_plot: ''band'' must have the columns of #write_post_band: x, the median and one per level of ''conf''');
  expect_error(@() kelvora_posterior_plot(m(:, 1:6)), ...
               'kelvora_posterior_plot: MARGINALS must have the 8 columns of #write_post_marginals');
end
