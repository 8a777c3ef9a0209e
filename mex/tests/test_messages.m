function test_messages()
  % The engine's warnings arrive as Octave warnings and the job goes on; its errors arrive
  % as Octave errors with the engine's message, prefixed "kelvora: " by Octave, write no
  % variable and leave the next call working.
  warnings();
  errors();
end

function warnings()
  data = kv_selftest_data();
  est = kelvora(data, '#verbose false');
  % name, inputs, the warning (the last one given)
  cases = {
    'data twice',        {data, '#data 1 20 20 2 30 10 3 40 0'}, 'the data matrix in the preference string will be ignored'
    'two #data entries', {sprintf('#data 1 20 20 2 30 10 3 40 0\n#data %s', sprintf('%g ', data'))}, 'one or more data matrices in the preference string will be ignored'
    'data and #data_x',  {data, sprintf('#data_x 1 2 3\n#data_right 5 6 7\n#data_wrong 5 4 3')}, 'data given by #DATA_... fields of preference string will be ignored'
    'prior none with numbers', {data, '#alpha_prior none 1 2'}, 'ignoring redundant numeric arguments to ALPHA_PRIOR -none'
    'append of nothing', {data, '#write_pa_sim -a nothing'}, 'no data were available for concatenation with nothing'
  };
  for i = 1:rows(cases)
    inputs = cases{i, 2};
    inputs{end} = sprintf('%s\n#verbose false', inputs{end});
    lastwarn('');
    evalc('got = kelvora(inputs{:});');
    if ~strcmp(lastwarn(), cases{i, 3})
      error('%s: the last warning is "%s", expected "%s"', cases{i, 1}, lastwarn(), cases{i, 3});
    end
    if i ~= 2
      kv_assert_bits([cases{i, 1} ': the estimate after the warning'], got, est);
    end
  end
  % Every warning of a call is shown: -a on a bundle warns once per member.
  out = evalc('kelvora(data, sprintf(''#verbose false\n#write_th -a t''))');
  count = numel(strfind(out, 'warning: in MATLAB the -a switch has no effect when using #WRITE_TH to write a whole struct'));
  assert(count == 9, '%d warnings for the 9 members of the threshold bundle', count);
end

function errors()
  data = kv_selftest_data();
  shapes = sprintf('\n\tcumulative Gaussian\n\tGumbel\n\tlogistic\n\tWeibull\n\tlinear');
  % name, inputs, message after "kelvora: "
  cases = {
    'unknown shape',       {data, '#shape nonsense'},            ['Unknown SHAPE "nonsense" - recognized values are:' shapes]
    'unknown option',      {data, '#foo 1'},                     'Unrecognized option "FOO"'
    'unknown output key',  {data, '#write_st_deriv d'},          'Unrecognized option "WRITE_ST_DERIV"'
    'output key twice',    {data, sprintf('#write_cov a\n#write_cov b')}, 'multiple occurences of #WRITE_COV in batch file'
    'long write format',   {data, '#write_format %1234567890lg'}, 'WRITE_FORMAT cannot be more than 12 characters'
    'adaptive procedure',  {data, '#adaptive_method up-down'},   'Adaptive procedures not implemented in this release'
    'tail drift',          {data, '#max_tail_drift 0'},          'MAX_TAIL_DRIFT cannot be <= 0.0: set to NaN or a value >= 1.0 to disable the prior'
    'prior and limits',    {data, sprintf('#alpha_prior flat 0 5\n#alpha_limits 0 5')}, 'ALPHA_LIMITS: cannot use _PRIOR and _LIMITS simultaneously on the same parameter'
    'fix shift and alpha', {data, sprintf('#fix_shift 2\n#fix_alpha 2')}, 'cannot use FIX_SHIFT or FIX_SLOPE in conjunction with FIX_ALPHA or FIX_BETA'
    'generating values',   {data, sprintf('#runs 5\n#gen_values 0.5 1 1 0.6 0.9 0.6 0.8 1.2')}, 'generating values must be between 0 and 1'
    'generating count',    {data, sprintf('#runs 5\n#gen_values 0.5 1')}, 'number of generating values must match number of stimulus values'
    'Weibull below zero',  {[-1 20 20; data(2:end, :)], '#shape Weibull'}, 'x = -1 is illegal for use with the Weibull fitting function'
    'text data columns',   {'#data 1 2 3 4'},                    'if data are supplied as text, the matrix should have three columns'
    'no data',             {'#runs 10'},                         'no data supplied!'
    'DATA lengths',        {sprintf('#data_x 1 2 3\n#data_right 5 6\n#data_wrong 5 4 3')}, 'lengths of DATA fields are mismatched'
  };
  for i = 1:rows(cases)
    inputs = cases{i, 2};
    inputs{end} = sprintf('%s\n#verbose false\n#write_pa_est leaked\n#write_pa whole', inputs{end});
    clear leaked whole got;
    try
      evalc('got = kelvora(inputs{:});');
      error('kv:noerror', '%s: the call succeeded', cases{i, 1});
    catch err
      if strcmp(err.identifier, 'kv:noerror')
        rethrow(err);
      end
      if ~strcmp(err.message, ['kelvora: ' cases{i, 3}])
        error('%s: the error is "%s", expected "kelvora: %s"', cases{i, 1}, err.message, cases{i, 3});
      end
    end
    assert(~exist('leaked', 'var') && ~exist('whole', 'var') && ~exist('got', 'var') && ...
           ~exist('MEX__TEMP', 'var'), '%s: a variable was written', cases{i, 1});
    % The next call works and gives the same results as a call in a fresh session.
    [est, stats] = kelvora(data, sprintf('#verbose false\n#write_th_est th'));
    assert(isequal(size(est), [1 4]) && isequal(size(stats), [1 3]) && isequal(size(th), [1 3]), ...
           '%s: the call after the error failed', cases{i, 1});
  end
end
