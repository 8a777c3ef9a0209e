function results = kv_parse_results(text)
  % Reads the results that the command-line program prints: an entry "#name" followed by
  % its rows of tab-separated numbers. Returns a containers.Map of name -> matrix (an entry
  % without rows is a 0 x 0 matrix).
  results = containers.Map();
  lines = strsplit(text, "\n", "CollapseDelimiters", false);
  k = 1;
  while k <= numel(lines)
    line = lines{k};
    k = k + 1;
    if isempty(line)
      continue;
    end
    if line(1) ~= '#'
      error('kv_parse_results: a row outside an entry: "%s"', line);
    end
    name = line(2:end);
    rows = {};
    while k <= numel(lines) && ~isempty(lines{k}) && lines{k}(1) ~= '#'
      rows{end + 1} = sscanf(lines{k}, '%f')';
      k = k + 1;
    end
    if isempty(rows)
      results(name) = zeros(0, 0);
    else
      results(name) = vertcat(rows{:});
    end
  end
end
