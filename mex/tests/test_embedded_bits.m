function test_embedded_bits()
  % The MEX in Octave gives the same numbers, to the last bit, as the engine on its embedded
  % host: first against the golden file of the C++ tests (every output and workspace result
  % of a 999-run bootstrap, printed there with %.17g), then against the command-line program
  % of this build on jobs that reach other code paths.
  golden_job();
  cli_jobs();
end

function golden_job()
  % The job of tests/engine/golden_job_test.cpp, on the self-test data.
  here = fileparts(mfilename('fullpath'));
  [want, dims] = kv_read_golden(fullfile(here, '..', '..', 'tests', 'data', 'golden_job_999.txt'));
  prefs = sprintf(['#shape Weibull\n#n_intervals 2\n#runs 999\n#random_seed 20261223\n' ...
                   '#verbose false\n#write_pa pa\n#write_th th\n#write_sl sl\n#write_st st\n' ...
                   '#write_sens_params sens\n#write_in_region inr\n#write_fisher fi\n' ...
                   '#write_cov cov\n#write_ldot ld\n']);
  got = kv_results(kv_selftest_data(), prefs);
  positional = {'est', 'stats', 'sim', 'simstats', 'ldot'};
  for k = 1:5
    rename(got, positional{k}, sprintf('output%d', k));
  end
  same_names('golden job', got, want);
  names = keys(want);
  for k = 1:numel(names)
    value = got(names{k});
    shape = sprintf('%dx%d', size(value, 1), size(value, 2));
    if ~strcmp(shape, dims(names{k}))
      error('golden job: %s is %s, expected %s', names{k}, shape, dims(names{k}));
    end
    kv_assert_bits(['golden job: ' names{k}], value, want(names{k}));
  end
end

function cli_jobs()
  cli = fullfile(fileparts(fileparts(which('kelvora'))), 'kelvora');
  if ~isfile(cli)
    error('the command-line program "%s" of this build is missing (build the target kelvora)', cli);
  end
  data = kv_selftest_data();
  yesno = [0.5 3 50; 1.0 8 50; 1.5 19 50; 2.0 33 50; 2.5 44 50; 3.0 47 50; 4.0 48 50];
  percent = [-1.5 30 40; -1 38 40; -0.5 55 40; 0 70 40; 0.5 85 40; 1 95 40];
  jobs = {
    'Weibull 2AFC with sensitivity and fewer cuts', data, ...
      '#shape Weibull\n#runs 199\n#random_seed 11\n#cuts 0.25 0.75\n#write_pa fit\n#write_th th\n#write_y_sim ys\n#write_r_sim rs\n#write_data 5, d5'
    'yes/no, gamma free, lapse prior, XRN', yesno, ...
      '#shape cumulative Gaussian\n#n_intervals 1\n#matrix_format xrn\n#lambda_prior cosine 0 0.06\n#runs 99\n#random_seed 3\n#write_pa fit\n#write_sl sl'
    'logistic 4AFC in percent, log slopes', percent, ...
      '#n_intervals 4\n#matrix_format xyn\n#cuts 50 75\n#conf 2.5 15.9 84.1 97.5\n#slope_opt log x\n#runs 99\n#random_seed 8\n#write_th th\n#write_sl sl'
    'generating parameters with bootstrap-t', data, ...
      '#shape Gumbel\n#gen_params 3 0.6 0.5 0.01\n#do_bootstrap_t true\n#runs 99\n#random_seed 5\n#write_pa fit\n#write_th th\n#write_st st\n#write_fisher fi\n#write_cov cv'
    'data in the preference text, no refit', [], ...
      '#data 1 20 20 4 40 0 6 40 0 1.6 23 17 3.5 52 8 1.8 35 25 3 49 11 2.5 40 20\n#runs 49\n#random_seed 2\n#refit false\n#write_st st\n#write_in_region inr'
  };
  [folder, cleanup] = kv_tempdir();
  for i = 1:rows(jobs)
    what = jobs{i, 1};
    prefs = sprintf([jobs{i, 3} '\n#verbose false\n#write_format %%.17g']);
    prefsfile = fullfile(folder, 'prefs.txt');
    outfile = fullfile(folder, 'out.txt');
    write_text(prefsfile, prefs);
    if isempty(jobs{i, 2})
      command = sprintf('''%s'' -o ''%s'' ''%s''', cli, outfile, prefsfile);
      got = kv_results(prefs);
    else
      datafile = fullfile(folder, 'data.txt');
      write_text(datafile, sprintf('%.17g %.17g %.17g\n', jobs{i, 2}'));
      command = sprintf('''%s'' -o ''%s'' ''%s'' ''%s''', cli, outfile, datafile, prefsfile);
      got = kv_results(jobs{i, 2}, prefs);
    end
    [status, console] = system([command ' 2>&1']);
    if status ~= 0
      error('%s: the command-line program failed (%d): %s', what, status, console);
    end
    want = kv_parse_results(fileread(outfile));
    same_names(what, got, want);
    names = keys(want);
    for k = 1:numel(names)
      kv_assert_bits([what ': ' names{k}], got(names{k}), want(names{k}));
    end
  end
end

function write_text(path, text)
  fid = fopen(path, 'w');
  fputs(fid, text);
  fclose(fid);
end

function rename(map, from, to)
  map(to) = map(from);
  remove(map, from);
end

function same_names(what, got, want)
  if ~isequal(sort(keys(got)), sort(keys(want)))
    error('%s: results {%s}, expected {%s}', what, strjoin(sort(keys(got)), ', '), ...
          strjoin(sort(keys(want)), ', '));
  end
end
