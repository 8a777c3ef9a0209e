function h = kv_headless_figure(position)
  % An invisible figure drawn by gnuplot, which needs no display; the PNG is written by
  % cairo (print -dpngcairo), which needs no Ghostscript.
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  graphics_toolkit('gnuplot');
  h = figure('visible', 'off', 'position', position);
end
