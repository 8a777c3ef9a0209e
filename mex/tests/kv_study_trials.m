function data = kv_study_trials()
  % The trials of tests/data/study_trials.csv (3 subjects x 2 conditions) as a struct of
  % columns, as kelvora_study takes them.
  path = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'tests', 'data', 'study_trials.csv');
  fid = fopen(path, 'r');
  fgetl(fid);
  c = textscan(fid, '%s %s %f %f', 'Delimiter', ',');
  fclose(fid);
  data = struct('subject', {c{1}}, 'condition', {c{2}}, 'level', c{3}, 'response', c{4});
end
