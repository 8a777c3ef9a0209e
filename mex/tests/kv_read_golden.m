function [values, dims] = kv_read_golden(path)
  % Reads a golden result file of the C++ tests: "@ name RxC" headers, each followed by its
  % rows of blank-separated %.17g numbers. Returns two containers.Map by name: the matrices
  % and the dimension texts ("999x4").
  text = fileread(path);
  values = containers.Map();
  dims = containers.Map();
  lines = strsplit(text, "\n", "CollapseDelimiters", false);
  name = '';
  rows = {};
  for k = 1:numel(lines) + 1
    if k <= numel(lines)
      line = lines{k};
    else
      line = '@';
    end
    if isempty(line) || line(1) == '#'
      continue;
    end
    if line(1) == '@'
      if ~isempty(name)
        if isempty(rows)
          values(name) = zeros(0, 0);
        else
          values(name) = vertcat(rows{:});
        end
      end
      header = strsplit(strtrim(line(2:end)), ' ');
      name = header{1};
      if ~isempty(name)
        dims(name) = header{2};
      end
      rows = {};
    else
      rows{end + 1} = sscanf(line, '%f')';
    end
  end
end
