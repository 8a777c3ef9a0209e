## The levels a figure draws a fitted curve at (kelvora_plot, kelvora_plot_study).

% Levels over the data's range with a margin of 4% of it on either side (on the log scale
% with logx), never below 0 when every level is at or above 0.
function xx = curve_levels(x, logx)
  margin = 0.04;
  if logx
    lo = log10(min(x));
    hi = log10(max(x));
    span = max(hi - lo, 1e-3);
    xx = logspace(lo - margin * span, hi + margin * span, 500);
  else
    lo = min(x);
    hi = max(x);
    span = max(hi - lo, eps(hi));
    left = lo - margin * span;
    if lo >= 0
      left = max(left, 0);
    endif
    xx = linspace(left, hi + margin * span, 500);
  endif
endfunction
