## The trials of a figure's size legend (kelvora_plot, kelvora_plot_study).

% About three round numbers of trials between the smallest and the largest block.
function sizes = round_sizes(n)
  n = n(isfinite(n) & n > 0);
  if isempty(n)
    sizes = zeros(1, 0);
  elseif min(n) == max(n)
    sizes = max(n);
  else
    v = [min(n), (min(n) + max(n)) / 2, max(n)];
    step = 10 .^ floor(log10(v));
    sizes = unique(max(round(v ./ step) .* step, 1));
  endif
endfunction
