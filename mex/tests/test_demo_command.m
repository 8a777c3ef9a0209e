function test_demo_command()
  % The command that examples/demo.m gives in its comment works as written from the top of the
  % repository: a fresh octave-cli finds the module and the demo prints its fit.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  text = fileread(fullfile(root, 'examples', 'demo.m'));
  command = regexp(text, '##   (octave-cli [^\n]*)', 'tokens', 'once');
  assert(~isempty(command), 'examples/demo.m gives no octave-cli command');
  command = command{1};
  % The comment names build/mex; this suite may run against the module of another build.
  mexdir = getenv('KELVORA_MEX_DIR');
  if ~strcmp(canonicalize_file_name(mexdir), canonicalize_file_name(fullfile(root, 'build', 'mex')))
    command = strrep(command, 'build/mex', mexdir);
  end
  [folder, cleanup] = kv_tempdir();
  png = fullfile(folder, 'demo.png');
  start = pwd();
  back = onCleanup(@() cd(start));
  cd(root);
  setenv('KELVORA_DEMO_PNG', png);
  [status, out] = system([command ' 2>&1']);
  setenv('KELVORA_DEMO_PNG', '');
  assert(status == 0, 'the demo command failed (%d):\n%s\n%s', status, command, out);
  for line = {'Weibull fit to 8 blocks (400 trials), 999 bootstrap runs', ...
              ['plot saved as ' png]}
    assert(~isempty(strfind(out, line{1})), 'the demo command did not print "%s":\n%s', line{1}, out);
  end
  assert(isfile(png), 'the demo command saved no plot');
end
