function test_workspace()
  % Results written to the caller's workspace by the WRITE_ keys: single results, whole
  % bundles as struct fields, dotted targets, append mode across calls, titles, and names
  % the engine refuses.
  members();
  bundles();
  append_across_calls();
  titles();
  refused_names();
end

function members()
  data = kv_selftest_data();
  [est, stats, sim, simstats, ldot] = kelvora(data, sprintf(['#shape Weibull\n#runs 40\n' ...
      '#random_seed 6\n#verbose false\n#write_pa_est pe\n#write_pa_sim ps\n#write_st_est se\n' ...
      '#write_st_sim ss\n#write_ldot ld\n#write_th_lims tl\n#write_sl_est sl\n#write_fisher fi\n' ...
      '#write_cov cv\n#write_sens_params sp\n#write_in_region ir\n#write_random_seed seed\n' ...
      '#write_y_sim ys\n#write_r_sim rs\n#write_th_est results.th']));
  kv_assert_bits('pe', pe, est);
  kv_assert_bits('ps', ps, sim);
  kv_assert_bits('se', se, stats);
  kv_assert_bits('ss', ss, simstats);
  kv_assert_bits('ld', ld, ldot);
  % name, value, size
  sized = {'tl', tl, [4 3]; 'sl', sl, [1 3]; 'fi', fi, [4 4]; 'cv', cv, [4 4]
           'ir', ir, [40 1]; 'seed', seed, [1 1]; 'ys', ys, [40 8]; 'rs', rs, [40 8]
           'results.th', results.th, [1 3]};
  for i = 1:rows(sized)
    assert(isequal(size(sized{i, 2}), sized{i, 3}), '%s is %s, expected %s', sized{i, 1}, ...
           mat2str(size(sized{i, 2})), mat2str(sized{i, 3}));
  end
  assert(columns(sp) == 4 && rows(sp) >= 1 && rows(sp) <= 8, 'sp is %s', mat2str(size(sp)));
  assert(seed == 6, 'the written seed is %g, the job used 6', seed);
  n = data(:, 2) + data(:, 3);
  kv_assert_bits('ys', ys, rs ./ n');
  % The covariance is the inverse of the Fisher information over the free parameters.
  free = [1 2 4];
  assert(norm(cv(free, free) * fi(free, free) - eye(3)) < 1e-8, 'cov is not the inverse of fisher');

  % Without a seed the clock gives one; the written seed reproduces the job.
  prefs = sprintf('#runs 15\n#verbose false\n#write_random_seed seed');
  [~, ~, first] = kelvora(data, prefs);
  [~, ~, again] = kelvora(data, sprintf('%s\n#random_seed %.20g', prefs, seed));
  kv_assert_bits('sim rerun from the written seed', again, first);
end

function bundles()
  data = kv_selftest_data();
  [est, stats, sim] = kelvora(data, sprintf(['#runs 30\n#random_seed 2\n#verbose false\n' ...
      '#write_pa fit\n#write_st gof\n#write_th th\n#write_th_lims own']));
  check_fields('fit', fit, {'est', 'sim', 'cpe', 'deriv', 'lff', 'bc', 'acc', 'lims', 'quant'});
  check_fields('gof', gof, {'est', 'sim', 'cpe'});
  % A member key wins over its bundle key for that member.
  check_fields('th', th, {'est', 'sim', 'cpe', 'deriv', 'lff', 'bc', 'acc', 'quant'});
  assert(isequal(size(own), [4 3]), 'own is %s', mat2str(size(own)));
  kv_assert_bits('fit.est', fit.est, est);
  kv_assert_bits('fit.sim', fit.sim, sim);
  kv_assert_bits('gof.est', gof.est, stats);
  assert(isequal(size(fit.lims), [4 4]) && isequal(size(fit.cpe), [1 4]), 'fit.lims or fit.cpe misshapen');
  % Cumulative probability: the share of simulated alphas below the estimate.
  assert(abs(fit.cpe(1) - mean(fit.sim(:, 1) <= est(1))) <= 1 / 30, 'fit.cpe(1) = %g', fit.cpe(1));

  % Bootstrap-t adds the t1 and t2 members.
  kelvora(data, sprintf('#runs 10\n#random_seed 2\n#verbose false\n#do_bootstrap_t true\n#write_sl slopes'));
  check_fields('slopes', slopes, {'est', 'sim', 'cpe', 'deriv', 'lff', 'bc', 'acc', 'lims', 'quant', 't1', 't2', 'tlims'});
  assert(isequal(size(slopes.t1), [10 3]) && isequal(size(slopes.t2), [10 3]), 'slopes.t1 or t2 misshapen');

  % A bundle can go into a field of an existing struct.
  lab.subject = 'S1';
  kelvora(data, sprintf('#verbose false\n#write_pa lab.fit'));
  assert(strcmp(lab.subject, 'S1') && isfield(lab.fit, 'est'), 'lab.fit was not added beside lab.subject');
end

function check_fields(name, s, expected)
  assert(isstruct(s), '%s is not a struct', name);
  got = fieldnames(s)';
  if ~isequal(sort(got), sort(expected))
    error('%s has the fields {%s}, expected {%s}', name, strjoin(got, ', '), strjoin(expected, ', '));
  end
end

function append_across_calls()
  data = kv_selftest_data();
  first = kelvora(data, sprintf('#verbose false\n#write_th_est -a tl'));
  assert(exist('tl', 'var') == 1 && rows(tl) == 1, 'the first append call must create tl');
  second_data = data;
  second_data(:, 1) = 1.5 * data(:, 1);
  kelvora(second_data, sprintf('#verbose false\n#write_th_est -a tl'));
  th1 = kelvora(data, sprintf('#verbose false\n#write_th_est th1'));
  kelvora(data, sprintf('#verbose false\n#write_th_est th1'));
  kelvora(second_data, sprintf('#verbose false\n#write_th_est th2'));
  both = [th1; th2];
  kv_assert_bits('tl after two calls', tl, both);
  % Replace mode (no -a) overwrites.
  kelvora(second_data, sprintf('#verbose false\n#write_th_est th1'));
  kv_assert_bits('th1 replaced', th1, th2);
  % A column count that does not fit keeps the old value and warns.
  warnings = evalc('kelvora(data, sprintf(''#verbose false\n#cuts 0.5\n#write_th_est -a tl''))');
  assert(~isempty(strfind(warnings, 'could not append data to tl, because the vertcat operation produced an error in MATLAB')), ...
         'no warning for a misfit append: %s', warnings);
  kv_assert_bits('tl after a refused append', tl, both);
  % -a on a whole bundle has no effect, with a warning.
  out = evalc('kelvora(data, sprintf(''#verbose false\n#write_pa -a whole''))');
  assert(~isempty(strfind(out, 'in MATLAB the -a switch has no effect when using #WRITE_PA to write a whole struct')), ...
         'no warning for -a on a bundle: %s', out);
  assert(isstruct(whole) && isequal(size(whole.est), [1 4]), 'the bundle was not written');
end

function titles()
  % A title only heads the text report of a result; in Octave the job runs and writes the
  % same values with or without it.
  data = kv_selftest_data();
  est = kelvora(data, sprintf('#verbose false\n#write_pa_est -t pe\n#write_th_est -a -t te\n#write_pa -t whole'));
  kv_assert_bits('pe with a title', pe, est);
  assert(isequal(size(te), [1 3]) && isstruct(whole), 'titled results were not written');
end

function refused_names()
  data = kv_selftest_data();
  % Each name is refused with this warning, evaluated never, and the job goes on.
  illegal = @(n) sprintf('could not assign array ''%s'': illegal name string', n);
  cases = {
    'x; disp(1)'
    'x; kv_touched = 1'
    'clear all'
    '1abc'
    '_a'
    'a-b'
    'a(2)'
    'a..b'
    'a.'
    'a.1'
  };
  est = kelvora(data, sprintf('#verbose false'));
  for i = 1:numel(cases)
    name = cases{i};
    lastwarn('');
    clear ok;
    out = evalc('got = kelvora(data, sprintf([''#verbose false\n#write_pa_est '' name ''\n#write_th_est ok'']));');
    if ~strcmp(lastwarn(), illegal(name))
      error('name "%s": the warning is "%s"', name, lastwarn());
    end
    if any(strcmp(strsplit(out, "\n"), '1'))
      error('name "%s": the text was evaluated:\n%s', name, out);
    end
    assert(~exist('kv_touched', 'var') && ~exist('x', 'var') && ~exist('a', 'var'), ...
           'name "%s" wrote a variable', name);
    assert(exist('data', 'var') == 1, 'name "%s" cleared the workspace', name);
    kv_assert_bits(['estimate beside "' name '"'], got, est);
    assert(isequal(size(ok), [1 3]), 'name "%s": the other result of the job was not written', name);
  end
  % The longest legal name has 63 characters; one more is refused.
  long = repmat('b', 1, 63);
  kelvora(data, sprintf('#verbose false\n#write_pa_est %s', long));
  assert(exist(long, 'var') == 1, 'a name of 63 characters was refused');
  longer = repmat('c', 1, 64);
  lastwarn('');
  evalc('kelvora(data, sprintf(''#verbose false\n#write_pa_est %s'', longer))');
  assert(strncmp(lastwarn(), sprintf('could not assign array ''%s'': ', longer), 90), ...
         'a name of 64 characters: "%s"', lastwarn());
  assert(~exist(longer, 'var'), 'a name of 64 characters was written');
  % The names that mean "no output" write nothing and warn nothing.
  before = {};
  for name = {'null', 'FALSE', '0'}
    lastwarn('');
    before = who();
    kelvora(data, sprintf('#verbose false\n#write_pa_est %s', name{1}));
    assert(isempty(lastwarn()) && isequal(who(), before), '"%s" wrote something', name{1});
  end
end
