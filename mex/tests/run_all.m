% Runs every test_*.m of this folder against kelvora.mex from the folder named by the
% environment variable KELVORA_MEX_DIR (set by ctest). Exits with status 1 on any failure.
1;
here = fileparts(mfilename('fullpath'));
mexdir = getenv('KELVORA_MEX_DIR');
mexfile = fullfile(mexdir, ['kelvora.' mexext()]);
if isempty(mexdir) || ~isfile(mexfile)
  fprintf(2, 'kelvora.mex is missing: "%s" does not exist. Build it first (cmake --build build).\n', mexfile);
  exit(1);
end
addpath(mexdir);
addpath(here);
if ~strcmp(which('kelvora'), mexfile)
  fprintf(2, 'kelvora resolves to "%s", not to "%s"\n', which('kelvora'), mexfile);
  exit(1);
end

files = dir(fullfile(here, 'test_*.m'));
failed = 0;
for i = 1:numel(files)
  name = files(i).name(1:end-2);
  try
    feval(name);
    printf('ok      %s\n', name);
  catch err
    failed = failed + 1;
    printf('FAILED  %s\n        %s\n', name, strrep(err.message, "\n", "\n        "));
  end
end
printf('%d of %d Octave test files passed\n', numel(files) - failed, numel(files));
exit(failed > 0);
