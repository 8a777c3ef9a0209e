function test_help()
  % help kelvora shows the text of kelvora.m although the call goes to the .mex beside it;
  % every option the text names is one the engine knows, and its examples run.
  mex = which('kelvora');
  assert(strcmp(mex(end - 3:end), ['.' mexext()]), 'kelvora resolves to %s', mex);
  text = evalc('help kelvora');
  for line = {'KELVORA  Fit a psychometric function and bootstrap its confidence limits.', ...
              '[est, stats, sim, simstats, ldot] = kelvora(data, prefs)', 'kelvora(''-t'')', ...
              'XRW  stimulus value, number correct, number wrong', 'See also: kelvora_plot.'}
    assert(~isempty(strfind(text, line{1})), 'help kelvora lacks "%s":\n%s', line{1}, text);
  end
  plot_text = evalc('help kelvora_plot');
  assert(~isempty(strfind(plot_text, 'h = kelvora_plot(data, est, th)')), 'help kelvora_plot:\n%s', plot_text);

  % Each #key of the text (the XX_YY placeholders aside) passes the key walk.
  keys = regexp(text, '#([a-z][a-z_]*)', 'tokens');
  keys = unique([keys{:}]);
  keys = keys(cellfun(@(k) k(end) ~= '_', keys));
  assert(numel(keys) >= 20, 'only %d keys found in the help text', numel(keys));
  data = kv_selftest_data();
  for k = 1:numel(keys)
    try
      evalc('kelvora(data, sprintf(''#verbose false\n#%s 1'', keys{k}))');
    catch err
      if ~isempty(strfind(err.message, 'Unrecognized option'))
        error('the help text names #%s, which the engine does not know', keys{k});
      end
    end
  end

  % The examples (the lines after "Examples:" up to the next blank line) run as written.
  lines = strsplit(text, "\n", "CollapseDelimiters", false);
  first = find(~cellfun(@isempty, strfind(lines, 'Examples:')), 1);
  assert(~isempty(first), 'help kelvora has no examples');
  code = {};
  for i = first + 1:numel(lines)
    if isempty(strtrim(lines{i}))
      break;
    end
    code{end + 1} = regexprep(lines{i}, '%.*$', '');
  end
  % The plotting example draws headless into an invisible figure.
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  visible = get(0, 'defaultfigurevisible');
  set(0, 'defaultfigurevisible', 'off');
  restore = onCleanup(@() set(0, 'defaultfigurevisible', visible));
  evalc(strjoin(code, "\n"));
  close all;
  assert(isequal(size(est), [1 4]) && isequal(size(th.lims), [4 3]) && isequal(size(fit.sim), [999 4]), ...
         'the examples did not give est, th.lims and fit.sim');
end
