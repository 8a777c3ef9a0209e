function test_outputs()
  % The five outputs: their shapes for each kind of job, their values checked against
  % formulas evaluated here, and the same values whatever the number of outputs asked for
  % and whichever order the two inputs come in.
  shapes();
  values();
  fewer_outputs_and_argument_order();
end

function shapes()
  data = kv_selftest_data();
  % name, preferences, sizes of est, stats, sim, simstats, ldot
  cases = {
    'fit only',                     '#runs 0',                                        [1 4; 1 3; 0 0; 0 0; 0 0]
    'bootstrap',                    '#runs 20',                                       [1 4; 1 3; 20 4; 20 3; 20 4]
    'no statistics',                '#runs 20\n#compute_stats false',                 [1 4; 0 0; 20 4; 0 0; 20 4]
    'no parameters',                '#runs 20\n#compute_params false',                [1 4; 1 3; 0 0; 20 3; 0 0]
    'neither',                      '#runs 20\n#compute_params false\n#compute_stats false', [1 4; 0 0; 0 0; 0 0; 0 0]
    'generating parameters',        '#runs 20\n#gen_params 3 0.5 0.5 0.01',           [0 0; 1 3; 20 4; 20 3; 20 4]
    'generating values',            '#runs 20\n#gen_values 0.5 1 1 0.6 0.9 0.6 0.8 0.7', [0 0; 1 3; 20 4; 20 3; 0 0]
    'generating shape differs',     '#runs 20\n#gen_shape Gumbel\n#gen_params 2.8 0.4 0.5 0.01', [0 0; 1 3; 20 4; 20 3; 0 0]
  };
  for i = 1:rows(cases)
    [out{1:5}] = kelvora(data, sprintf([cases{i, 2} '\n#verbose false']));
    for k = 1:5
      if ~isequal(size(out{k}), cases{i, 3}(k, :)) || ~isa(out{k}, 'double') || ~isreal(out{k})
        error('%s: output %d is a %s %s, expected a real double %s', cases{i, 1}, k, ...
              mat2str(size(out{k})), class(out{k}), mat2str(cases{i, 3}(k, :)));
      end
    end
  end
end

function values()
  % A Weibull 2AFC bootstrap on the self-test data. The estimate is the self test's
  % reference fit; the deviance of the data and of every simulation, and the gradient of
  % every simulation's log-likelihood at the estimate, are computed here from the model
  % psi(x) = gamma + (1 - gamma - lambda) (1 - exp(-(x/alpha)^beta)).
  data = kv_selftest_data();
  x = data(:, 1);
  n = data(:, 2) + data(:, 3);
  runs = 50;
  [est, stats, sim, simstats, ldot] = kelvora(data, sprintf(['#shape Weibull\n#runs %d\n' ...
      '#random_seed 4\n#verbose false\n#write_r_sim rs'], runs));

  % The maximum: lambda on the bound 0 of its prior, alpha and beta those of R's glm there.
  reference = [3.0693937 4.0124086 0.5 0];
  assert(all(abs(est - reference) <= 1e-5 * reference), 'est %s is not the maximum', mat2str(est, 8));

  psi = @(p) p(3) + (1 - p(3) - p(4)) * (1 - exp(-(x / p(1)) .^ p(2)));
  assert(abs(stats(1) - deviance(data(:, 2), n, psi(est))) < 1e-10 * stats(1), 'stats(1) is not the deviance');
  assert(all(stats(2:3) >= -1 & stats(2:3) <= 1), 'r_pd and r_kd must be correlations');

  % With refits on (the default here), each simulation's deviance is taken at its own refit.
  for k = 1:runs
    r = rs(k, :)';
    D = deviance(r, n, psi(sim(k, :)));
    assert(abs(simstats(k, 1) - D) < 1e-9 * max(D, 1), 'simstats(%d,1) = %.17g, deviance %.17g', k, simstats(k, 1), D);
  end

  % ldot: the derivative of log L(rSim(k,:) | p) at the generating parameters (the estimate;
  % the flat lapse prior adds nothing inside its range), central differences in the free
  % parameters alpha, beta and lambda; gamma is fixed at 0.5, so its entry is 0.
  loglik = @(p, r) sum(r .* log(psi(p)) + (n - r) .* log(1 - psi(p)));
  assert(all(ldot(:, 3) == 0), 'ldot of the fixed gamma must be 0');
  for k = 1:runs
    r = rs(k, :)';
    for j = [1 2 4]
      h = 1e-6 * max(abs(est(j)), 1e-2);
      up = est; up(j) = up(j) + h;
      down = est; down(j) = down(j) - h;
      g = (loglik(up, r) - loglik(down, r)) / (2 * h);
      assert(abs(ldot(k, j) - g) < 1e-5 * max(abs(g), 1), 'ldot(%d,%d) = %.10g, finite difference %.10g', k, j, ldot(k, j), g);
    end
  end
end

function D = deviance(r, n, p)
  w = n - r;
  D = 2 * sum(xlogy(r, r ./ (n .* p)) + xlogy(w, w ./ (n .* (1 - p))));
end

function v = xlogy(a, b)
  % a log(b) with 0 log(anything) = 0.
  v = zeros(size(a));
  k = a > 0;
  v(k) = a(k) .* log(b(k));
end

function fewer_outputs_and_argument_order()
  data = kv_selftest_data();
  prefs = sprintf('#runs 30\n#random_seed 9\n#verbose false\n#write_pa_est pe');
  [full{1:5}] = kelvora(data, prefs);
  for m = 1:4
    [part{1:m}] = kelvora(data, prefs);
    for k = 1:m
      kv_assert_bits(sprintf('output %d of %d', k, m), part{k}, full{k});
    end
  end
  % With no output asked for the job still runs and writes its workspace results.
  clear pe;
  kelvora(data, prefs);
  kv_assert_bits('pe after a call without outputs', pe, full{1});
  [swapped{1:5}] = kelvora(prefs, data);
  for k = 1:5
    kv_assert_bits(sprintf('output %d with the preferences first', k), swapped{k}, full{k});
  end
end
