function test_demo()
  % examples/demo.m runs as documented: it prints the fit, the thresholds with their limits
  % and the goodness of fit, and saves its plot as a PNG.
  here = fileparts(mfilename('fullpath'));
  [folder, cleanup] = kv_tempdir();
  demo_png = fullfile(folder, 'demo.png');
  out = evalc('run(fullfile(here, ''..'', ''..'', ''examples'', ''demo.m''))');
  for line = {'Weibull fit to 8 blocks (400 trials), 999 bootstrap runs', ...
              '  alpha  =    3.0694', '  F = 0.5       2.8014', '  (BCa limits)', ...
              '  goodness of fit: deviance D = 3.940', ['plot saved as ' demo_png]}
    assert(~isempty(strfind(out, line{1})), 'the demo did not print "%s":\n%s', line{1}, out);
  end
  assert(isempty(strfind(out, 'warning')), 'the demo warns:\n%s', out);
  [height, width, count] = kv_png_colors(demo_png, [0.05 0.30 0.65; 0.80 0.25 0.10]);
  assert(width >= 900 && height >= 600 && all(count > 300), 'demo.png: %dx%d, colours %s', ...
         width, height, mat2str(count'));
end
