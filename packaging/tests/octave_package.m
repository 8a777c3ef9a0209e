% The Octave package (KELVORA_PACKAGE, the tarball of the target octave_package) as a user
% installs it: pkg install into a temporary prefix, which compiles the engine; pkg load; a
% fit whose every result has the bits of the command-line program (KELVORA_CLI) on the same
% job; the help text, kelvora_plot, kelvora_study and the demo; pkg uninstall, which leaves
% nothing behind.
% Exits with status 1 on the first failure.
1;

function check(condition, varargin)
  if ~condition
    error(varargin{:});
  end
end

function write_text(path, text)
  fid = fopen(path, 'w');
  fputs(fid, text);
  fclose(fid);
end

function same_bits_as_cli(cli, folder)
  data = kv_selftest_data();
  prefs = sprintf(['#shape Weibull\n#n_intervals 2\n#runs 199\n#random_seed 7\n' ...
                   '#write_pa fit\n#write_th th\n#write_sl sl\n#write_st gof\n' ...
                   '#verbose false\n#write_format %%.17g']);
  datafile = fullfile(folder, 'data.txt');
  prefsfile = fullfile(folder, 'prefs.txt');
  outfile = fullfile(folder, 'out.txt');
  write_text(datafile, sprintf('%.17g %.17g %.17g\n', data'));
  write_text(prefsfile, prefs);
  [status, console] = system(sprintf('''%s'' -o ''%s'' ''%s'' ''%s'' 2>&1', cli, outfile, ...
                                     datafile, prefsfile));
  check(status == 0, 'the command-line program failed (%d): %s', status, console);
  want = kv_parse_results(fileread(outfile));
  got = kv_results(data, prefs);
  check(isequal(sort(keys(got)), sort(keys(want))), 'results {%s}, expected {%s}', ...
        strjoin(sort(keys(got)), ', '), strjoin(sort(keys(want)), ', '));
  check(rows(got('sim')) == 199, 'sim has %d rows, expected 199', rows(got('sim')));
  names = keys(want);
  for k = 1:numel(names)
    kv_assert_bits(['packaged kelvora: ' names{k}], got(names{k}), want(names{k}));
  end
end

% The packaged study runner: the README's joint example, its likelihood ratio statistic.
function joint_study()
  fid = fopen(fullfile(getenv('KELVORA_SOURCE_DIR'), 'tests', 'data', 'study_trials.csv'));
  fgetl(fid);
  c = textscan(fid, '%s %s %f %f', 'Delimiter', ',');
  fclose(fid);
  data = struct('subject', {c{1}}, 'condition', {c{2}}, 'level', c{3}, 'response', c{4});
  r = kelvora_study(data, 'x', 'level', 'correct', 'response', 'by', 'subject', ...
                    'conditions', 'condition', ...
                    'model', struct('lambda', 'shared', 'beta', 'shared'), ...
                    'compare', struct('alpha', 'shared'), 'prefs', sprintf('#shape Weibull\n#runs 0'));
  check(abs(r.model_comparisons.tlr(1) - 15.571) < 5e-4, ...
        'the packaged kelvora_study gives TLR %.6g for s1, expected 15.571', ...
        r.model_comparisons.tlr(1));
  % Its figure: one panel per subject, the curves from the packaged study module.
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  h = figure('visible', 'off');
  kelvora_plot_study(r, 'figure', h);
  panels = findobj(h, 'type', 'axes', '-not', 'tag', 'legend');
  check(numel(panels) == 3, 'the packaged kelvora_plot_study drew %d panels', numel(panels));
  close(h);
end

% The packaged demo, from its own folder of the package, saving its plot into `folder`.
function run_demo(folder)
  png = fullfile(folder, 'demo.png');
  setenv('KELVORA_DEMO_PNG', png);
  out = evalc('kelvora_demo');
  check(~isempty(strfind(out, ['plot saved as ' png])) && isfile(png), ...
        'kelvora_demo did not save its plot:\n%s', out);
  check(~isempty(strfind(get_help_text('kelvora_demo'), 'pkg load kelvora')), ...
        'help kelvora_demo does not say how to run it from the package');
end

function main()
  tarball = getenv('KELVORA_PACKAGE');
  cli = getenv('KELVORA_CLI');
  check(isfile(tarball), 'the Octave package "%s" is missing (build the target octave_package)', ...
        tarball);
  addpath(fullfile(getenv('KELVORA_SOURCE_DIR'), 'mex', 'tests'));

  [folder, cleanup] = kv_tempdir();
  prefix = fullfile(folder, 'packages');
  archprefix = fullfile(folder, 'arch');
  % Both lists point into the folder: as root, pkg would otherwise use the global list.
  pkg('prefix', prefix, archprefix);
  pkg('local_list', fullfile(folder, 'octave_packages'));
  pkg('global_list', fullfile(folder, 'global_packages'));

  % pkg install compiles with nproc("overridable") jobs, which OMP_NUM_THREADS sets: as many
  % as the test command was given (scripts/test-all sets KELVORA_JOBS).
  if (! isempty(getenv('KELVORA_JOBS')))
    setenv('OMP_NUM_THREADS', getenv('KELVORA_JOBS'));
  end
  pkg('install', '-local', tarball);
  installed = pkg('list');
  check(numel(installed) == 1 && strcmp(installed{1}.name, 'kelvora'), ...
        'pkg list after install does not show kelvora alone');
  pkg_version = installed{1}.version;
  check(strcmp(tarball(end - numel(pkg_version) - 6:end), [pkg_version '.tar.gz']), ...
        'the package says version %s, the tarball is %s', pkg_version, tarball);

  pkg('load', 'kelvora');
  where = which('kelvora');
  check(strncmp(where, prefix, numel(prefix)) && strcmp(where(end - 3:end), '.mex'), ...
        'kelvora resolves to "%s", not to the compiled module of the package', where);
  help_text = get_help_text('kelvora');
  check(strncmp(strtrim(help_text), 'KELVORA  Fit a psychometric function', 36), ...
        'help kelvora does not show the help text: "%s"', help_text(1:min(end, 80)));
  check(exist('kelvora_plot') == 2 && exist('kelvora_demo') == 2 && exist('kelvora_study') == 2 ...
        && exist('kelvora_plot_study') == 2, ['kelvora_plot, kelvora_demo, kelvora_study or ' ...
        'kelvora_plot_study is not on the path after pkg load']);
  check(isempty(strfind(which('demo'), prefix)), 'the package hides Octave''s demo function');
  same_bits_as_cli(cli, folder);
  joint_study();
  same_bits_as_cli(cli, folder);  % the study's module leaves kelvora.mex as it was
  run_demo(folder);

  pkg('uninstall', '-local', 'kelvora');
  check(isempty(pkg('list')), 'pkg list still shows a package after pkg uninstall');
  check(exist('kelvora') == 0, 'kelvora is still callable after pkg uninstall');
  left = [dir(prefix); dir(archprefix)];
  left = left(~ismember({left.name}, {'.', '..'}));
  check(isempty(left), 'pkg uninstall left %s', strjoin({left.name}, ', '));
  printf('Octave package %s: installed, loaded, same bits as the command-line program, uninstalled\n', ...
         pkg_version);
end

% In a function, so that the temporary folder goes when it ends, by error or not.
main();
