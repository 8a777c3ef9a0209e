function test_export_roundtrip()
  % A simulated data set exported with #write_data N is the data set that simulation N
  % drew (its counts are row N of rSim, its proportions row N of ySim), and refitting it
  % gives back row N of the simulated parameters, up to the precision of the simplex.
  data = kv_selftest_data();
  x = data(:, 1);
  n = data(:, 2) + data(:, 3);
  model = sprintf('#shape cumulative Gaussian\n#n_intervals 2\n#fix_lambda 0.01\n#verbose false');
  runs = 40;
  psi = @(p) p(3) + (1 - p(3) - p(4)) * (0.5 + 0.5 * erf((x - p(1)) / (p(2) * sqrt(2))));
  loglik = @(p, r) sum(r .* log(psi(p)) + (n - r) .* log(1 - psi(p)));
  for run = [1 17 runs]
    [~, ~, sim] = kelvora(data, sprintf(['%s\n#runs %d\n#random_seed 31\n#write_data %d, sample\n' ...
                                         '#write_y_sim ys\n#write_r_sim rs'], model, runs, run));
    what = sprintf('run %d', run);
    assert(isequal(size(ys), [runs 8]) && isequal(size(rs), [runs 8]), '%s: ySim or rSim misshapen', what);
    r = rs(run, :)';
    kv_assert_bits([what ': exported data'], sample, [x, r, n - r]);
    kv_assert_bits([what ': ySim'], ys(run, :), rs(run, :) ./ n');

    refit = kelvora(sample, model);
    scale = std(sim);
    free = [1 2];
    gap = abs(refit(free) - sim(run, free)) ./ scale(free);
    assert(all(gap < 0.1), '%s: refit %s, simulated %s (%s bootstrap s.d.)', what, ...
           mat2str(refit, 8), mat2str(sim(run, :), 8), mat2str(gap, 3));
    assert(isequal(refit(3:4), sim(run, 3:4)), '%s: fixed parameters differ', what);
    % The simplex stops once the relative spread of its values is 1e-6 (here about 2e-4 in
    % log-likelihood), which leaves the best vertex within a few such spreads of the maximum.
    % The two fits start from different points (the data's own guess, the generating
    % parameters), so they stop at different vertices near the same maximum.
    dl = loglik(refit, r) - loglik(sim(run, :), r);
    assert(abs(dl) < 2e-3, '%s: log-likelihoods differ by %g', what, dl);
  end
  % With a run number alone nothing is written; without one nothing is exported.
  clear sample;
  kelvora(data, sprintf('%s\n#runs 5\n#random_seed 1\n#write_data 3', model));
  kelvora(data, sprintf('%s\n#runs 5\n#random_seed 1\n#write_data sample', model));
  assert(exist('sample', 'var') == 1 && isempty(sample), 'without a run number the export is empty');
end
