function KV__results = kv_results(varargin)
  % Calls kelvora with these inputs and five outputs, in a workspace of its own, and returns
  % every result in a containers.Map by name: est, stats, sim, simstats and ldot, then each
  % workspace variable that the job wrote, struct fields as name.field (the names under which
  % the command-line program prints them).
  [KV__out{1:5}] = kelvora(varargin{:});
  KV__names = setdiff(who(), {'varargin', 'KV__out'});
  KV__results = containers.Map();
  KV__positional = {'est', 'stats', 'sim', 'simstats', 'ldot'};
  for KV__i = 1:5
    KV__results(KV__positional{KV__i}) = KV__out{KV__i};
  end
  for KV__i = 1:numel(KV__names)
    kv_flatten(KV__results, KV__names{KV__i}, eval(KV__names{KV__i}));
  end
end

function kv_flatten(results, name, value)
  if isstruct(value)
    fields = fieldnames(value);
    for k = 1:numel(fields)
      kv_flatten(results, [name '.' fields{k}], value.(fields{k}));
    end
  else
    results(name) = value;
  end
end
