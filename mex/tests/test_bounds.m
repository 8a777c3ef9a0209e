function test_bounds()
  % An estimate on a bound of its prior, or on the steepness guard, is warned of by the
  % engine itself (the text every front end gives) and flagged in #write_at_bound: -1 on the
  % lower bound, 1 on the upper, 0 on neither. A rate at 0 is flagged but not warned of.
  yes_no = [1 12 100; 2 14 100; 3 30 100; 4 62 100; 5 90 100; 6 99 100];
  step = [(1:6)' 30 * ((1:6)' >= 4) 30 * ones(6, 1)];
  % name, data, preferences, the warning ('' for none), at_bound
  cases = {
    'gamma on its prior''s bound', yes_no, '', ...
      'gamma = 0.05 is on the upper bound 0.05 of its prior: #gamma_limits or #gamma_prior widens it', [0 0 1 -1]
    'the prior widened', yes_no, '#gamma_limits 0 0.3', '', [0 0 0 -1]
    'beta on the steepness guard', step, '', ...
      ['beta = 0.0108811 is on the steepness guard 0.0108811: the likelihood keeps rising as F ' ...
       'steepens (the data step between two stimulus levels); #beta_limits or #beta_prior bounds it'], [0 -1 -1 -1]
    'no fit: simulated from given parameters', yes_no, ...
      sprintf('#runs 5\n#gen_params 3.6 0.67 0.05 0'), '', []
    'no parameters computed', yes_no, sprintf('#runs 5\n#compute_params false'), '', []
  };
  for i = 1:rows(cases)
    prefs = sprintf('#n_intervals 1\n#matrix_format xrn\n#verbose false\n#write_at_bound ab\n%s', cases{i, 3});
    lastwarn('');
    clear ab;
    out = evalc('kelvora(cases{i, 2}, prefs);');
    expected = cases{i, 4};
    if ~strcmp(lastwarn(), expected)
      error('%s: the last warning is "%s", expected "%s"', cases{i, 1}, lastwarn(), expected);
    end
    count = numel(strfind(out, 'warning: ')) - numel(strfind(out, 'warning: called from'));
    if count ~= ~isempty(expected)
      error('%s: %d warnings in\n%s', cases{i, 1}, count, out);
    end
    if ~isequal(size(ab), size(cases{i, 5})) || ~isequal(ab, cases{i, 5})
      error('%s: at_bound is %s, expected %s', cases{i, 1}, mat2str(ab), mat2str(cases{i, 5}));
    end
  end
  % The flag changes no result: the estimate is the same without it.
  prefs = sprintf('#n_intervals 1\n#matrix_format xrn\n#verbose false');
  evalc('with = kelvora(yes_no, sprintf(''%s\n#write_at_bound ab'', prefs));');
  evalc('without = kelvora(yes_no, prefs);');
  kv_assert_bits('the estimate with #write_at_bound', with, without);
end
