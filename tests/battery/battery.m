% The bad-input battery in GNU Octave, against kelvora.mex from the folder named by the
% environment variable KELVORA_MEX_DIR. The cases come from the script named by
% KELVORA_BATTERY_CASES (written by the C++ battery from its table): a struct array `cases`
% with fields name, source ('data', 'text' or 'matrix'), text, data, error, warning; the
% indices `failing` of the rows that end in an error; a good job `good_text` on the data
% `good_data` with the estimate `good_est` that the embedded host computed for it.
%
% Each row must give its error as an Octave error ("kelvora: " and the message) or its
% warning, write no variable, leave the variables that existed unchanged, and evaluate
% nothing. Then 1000 failing calls in a row must leave resident memory flat and the good job
% must still give its estimate. Prints "FAIL name: reason" lines and the figures; exits with
% status 1 on any failure.
1;

function r = run_case(c)
  r = struct('failed', false, 'message', '', 'console', '', 'newvars', {{}}, ...
             'x_kept', false, 'fit_kept', false);
  x = 42;
  fit = [9 8 7 6];
  before = who();
  try
    if strcmp(c.source, 'text')
      r.console = evalc('kelvora(c.text);');
    else
      r.console = evalc('kelvora(c.data, c.text);');
    end
  catch err
    r.failed = true;
    r.message = err.message;
  end
  after = who();
  r.newvars = setdiff(after, [before; {'ans'; 'before'; 'err'}]);
  r.x_kept = isequal(x, 42);
  r.fit_kept = isequal(fit, [9 8 7 6]);
end

function kb = resident_kb()
  fid = fopen('/proc/self/status');
  t = fread(fid, Inf, 'char=>char')';
  fclose(fid);
  kb = str2double(regexp(t, 'VmRSS:\s*(\d+)', 'tokens'){1}{1});
end

function problems = judge(c, r)
  problems = {};
  if ~isempty(c.error)
    if ~r.failed
      problems{end + 1} = 'the call succeeded';
    elseif ~strcmp(r.message, ['kelvora: ' c.error])
      problems{end + 1} = sprintf('error "%s"', r.message);
    end
  elseif r.failed
    problems{end + 1} = sprintf('unexpected error "%s"', r.message);
  end
  if ~isempty(c.warning) && isempty(strfind(r.console, ['warning: ' c.warning]))
    problems{end + 1} = sprintf('warning "%s" not given', c.warning);
  end
  if ~isempty(r.newvars)
    problems{end + 1} = ['variables written: ' strjoin(r.newvars', ' ')];
  end
  if ~r.x_kept, problems{end + 1} = 'x changed'; end
  if ~r.fit_kept, problems{end + 1} = 'fit changed'; end
  % disp(1) of a host-code row would show as a line "1".
  if ~isempty(regexp(r.console, '^\s*1\s*$', 'lineanchors', 'once'))
    problems{end + 1} = 'host code was evaluated';
  end
  if ~isempty(strfind(r.console, 'internal bug'))
    problems{end + 1} = 'internal-fault banner';
  end
end

mexdir = getenv('KELVORA_MEX_DIR');
addpath(mexdir);
if ~strcmp(which('kelvora'), fullfile(mexdir, ['kelvora.' mexext()]))
  printf('FAIL setup: kelvora resolves to "%s"\n', which('kelvora'));
  exit(1);
end
source(getenv('KELVORA_BATTERY_CASES'));
warning('off', 'backtrace');

failures = 0;
for i = 1:numel(cases)
  problems = judge(cases(i), run_case(cases(i)));
  for k = 1:numel(problems)
    printf('FAIL %s: %s\n', cases(i).name, problems{k});
  end
  failures = failures + !isempty(problems);
end
if exist('kelvora_owned', 'file')
  printf('FAIL host code: the file kelvora_owned was created\n');
  failures = failures + 1;
end

% Survival: one pass over the failing rows to settle the allocator, then 1000 failing calls.
for i = failing
  run_case(cases(i));
end
before_kb = resident_kb();
calls = 0;
while calls < 1000
  for i = failing
    if calls == 1000, break; end
    r = run_case(cases(i));
    calls = calls + 1;
    if !r.failed || !r.x_kept || !r.fit_kept || !isempty(r.newvars)
      printf('FAIL survival: call %d (%s) did not fail cleanly\n', calls, cases(i).name);
      failures = failures + 1;
    end
  end
end
after_kb = resident_kb();
printf('survival: %d failing calls, resident %d kB before, %d kB after\n', calls, before_kb, after_kb);
if after_kb - before_kb > 4096
  printf('FAIL survival: resident memory grew by %d kB\n', after_kb - before_kb);
  failures = failures + 1;
end
est = kelvora(good_data, good_text);
if ~isequal(est, good_est)
  printf('FAIL survival: the good job gave %s instead of %s\n', mat2str(est, 17), mat2str(good_est, 17));
  failures = failures + 1;
end

printf('battery: %d rows, %d failed\n', numel(cases), failures);
exit(failures > 0);
