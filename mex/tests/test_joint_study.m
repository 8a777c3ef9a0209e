function test_joint_study()
  % kelvora_study in Octave: a joint study of a struct of columns (with its grid posterior too),
  % and a study with thresholds on psi, give the command-line program's tables to the last bit; a bad model is an error
  % that leaves the session working, and kelvora.mex, loaded in the same session, is
  % untouched by the study's module.
  here = fileparts(mfilename('fullpath'));
  data = kv_study_trials();
  before = kelvora(kv_selftest_data(), sprintf('#shape Weibull\n#runs 0\n#verbose false'));
  prefs = sprintf('#shape Weibull\n#runs 49\n#random_seed 7');
  r = kelvora_study(data, 'x', 'level', 'correct', 'response', 'by', 'subject', ...
                    'conditions', 'condition', ...
                    'model', struct('lambda', 'shared', 'beta', 'shared'), ...
                    'compare', struct('alpha', 'shared'), 'prefs', prefs);
  cli = fullfile(fileparts(fileparts(which('kelvora'))), 'kelvora');
  want = program_tables(cli, here, ['--by subject --conditions condition ' ...
                                    '--model lambda=shared,beta=shared --compare alpha=shared ' ...
                                    '-e ''#shape Weibull'' -e ''#runs 49'' -e ''#random_seed 7''']);
  for name = {'params', 'thresholds', 'fits', 'models', 'model_comparisons', 'coefficients'}
    same_table(name{1}, r.(name{1}), want.(name{1}));
  end
  if ~isequal(r.seed, 7) || ~r.seed_given || numel(r.groups) ~= 6
    error('seed or groups: %d, %d groups', r.seed, numel(r.groups));
  end

  % The joint grid posterior: the program's tables, their post_ columns included.
  r = kelvora_study(data, 'x', 'level', 'correct', 'response', 'by', 'subject', ...
                    'conditions', 'condition', ...
                    'model', struct('lambda', 'shared', 'beta', 'shared'), ...
                    'prefs', sprintf('#shape Weibull\n#runs 0\n#posterior grid'));
  want = program_tables(cli, here, ['--by subject --conditions condition ' ...
                                    '--model lambda=shared,beta=shared -e ''#shape Weibull'' ' ...
                                    '-e ''#runs 0'' -e ''#posterior grid''']);
  for name = {'params', 'thresholds', 'models', 'coefficients'}
    same_table(name{1}, r.(name{1}), want.(name{1}));
  end

  % Thresholds on psi, compared within each subject only: their tables, the comparison rows
  % and the readable summary are the program's too, with the NaN and its reason where a
  % group's psi never reaches 0.99.
  psi_prefs = sprintf('#shape Weibull\n#runs 49\n#random_seed 7\n#psi_cuts 0.75 0.99\n#do_bootstrap_t true');
  r = kelvora_study(data, 'x', 'level', 'correct', 'response', 'by', {'subject', 'condition'}, ...
                    'compare_within', 'subject', 'prefs', psi_prefs);
  args = ['--by subject,condition --compare-within subject -e ''#shape Weibull'' ' ...
          '-e ''#runs 49'' -e ''#random_seed 7'' -e ''#psi_cuts 0.75 0.99'' ' ...
          '-e ''#do_bootstrap_t true'''];
  want = program_tables(cli, here, args);
  for name = {'psi_thresholds', 'psi_slopes', 'comparisons'}
    same_table(name{1}, r.(name{1}), want.(name{1}));
  end
  if ~all(strcmp(r.comparisons.subject_1, r.comparisons.subject_2))
    error('a comparison across subjects');
  end
  table = fullfile(here, '..', '..', 'tests', 'data', 'study_trials.csv');
  [status, summary] = system(sprintf(['''%s'' study ''%s'' --x level --correct response %s ' ...
                                      '--summary 2>/dev/null'], cli, table, args));
  if status ~= 0 || ~strcmp(r.summary, summary)
    error('the summary is not the program''s (%d):\n%s', status, r.summary);
  end
  unreached = strcmp(r.psi_thresholds.nan, ['outside-psi-range: est, sd, quant_0.023, ' ...
                                             'quant_0.159, quant_0.841, quant_0.977, ' ...
                                             'lims_0.023, lims_0.159, lims_0.841, lims_0.977, ' ...
                                             'tlims_0.023, tlims_0.159, tlims_0.841, ' ...
                                             'tlims_0.977']);
  if ~any(unreached) || ~all(isnan(r.psi_thresholds.est(unreached)))
    error('no NaN with its reason at psi = 0.99: %s', strjoin(r.psi_thresholds.nan', ' | '));
  end
  if ~any(strcmp(r.comparisons.quantity, 'psi_threshold'))
    error('no comparison of thresholds on psi');
  end

  try
    kelvora_study(data, 'x', 'level', 'correct', 'response', 'by', 'subject', ...
                  'conditions', 'condition', 'model', struct('delta', 'free'));
    error('a bad model was taken');
  catch err
    expected = ['the model: unknown parameter "delta" in "delta=free": the parameters ' ...
                'are alpha, beta, gamma and lambda'];
    if isempty(strfind(err.message, expected))
      error('bad model: %s', err.message);
    end
  end
  after = kelvora(kv_selftest_data(), sprintf('#shape Weibull\n#runs 0\n#verbose false'));
  kv_assert_bits('kelvora after the study', after, before);
end

% The tables of the command-line program's study of the test trials with ARGS, as --json
% writes them.
function want = program_tables(cli, here, args)
  command = sprintf('''%s'' study ''%s'' --x level --correct response %s --json', cli, ...
                    fullfile(here, '..', '..', 'tests', 'data', 'study_trials.csv'), args);
  % Octave's own reading of decimal numbers is not correctly rounded (0.014422633011165175
  % reads as the double below the nearest), so Python's float, which is, turns the program's
  % numbers into their bits first.
  exact = ['import json, struct, sys; print(json.dumps(json.load(sys.stdin, ' ...
           'parse_float=lambda t: struct.pack(\">d\", float(t)).hex(), ' ...
           'parse_int=lambda t: struct.pack(\">d\", float(t)).hex())))'];
  [status, out] = system([command ' | python3 -c "' exact '"']);
  if status ~= 0
    error('the command-line program failed (%d): %s', status, out);
  end
  want = jsondecode(out);
end


function same_table(what, got, want)
  names = fieldnames(got);
  for k = 1:numel(names)
    column = got.(names{k});
    values = {want.(matlab.lang.makeValidName(names{k}))};
    label = sprintf('%s.%s', what, names{k});
    if numel(values) ~= numel(column)
      error('%s: %d rows, expected %d', label, numel(column), numel(values));
    end
    if isnumeric(column)
      expected = cellfun(@(v) number(v), values);
      kv_assert_bits(label, column, expected(:));
    elseif islogical(column)
      if ~isequal(column(:), cellfun(@(v) logical(v), values)(:))
        error('%s: other booleans', label);
      end
    elseif ~isequal(column(:), values(:))
      error('%s: other texts', label);
    end
  end
end

function v = number(value)
  if any(strcmp(value, {'NaN', 'Inf', '-Inf'}))
    v = str2double(value);
  else
    v = hex2num(value);
  end
end
