function [height, width, count] = kv_png_colors(path, colors)
  % Reads a PNG written by print and counts, for each row of colors (RGB in 0..1), the
  % pixels within 0.12 of it in every channel.
  fid = fopen(path, 'r');
  assert(fid >= 0, 'no file %s', path);
  magic = fread(fid, 8, 'uint8')';
  fclose(fid);
  assert(isequal(magic, [137 80 78 71 13 10 26 10]), '%s is not a PNG file', path);
  im = double(imread(path)) / 255;
  [height, width, ~] = size(im);
  pixels = reshape(im, [], 3);
  count = zeros(rows(colors), 1);
  for k = 1:rows(colors)
    count(k) = nnz(all(abs(pixels - colors(k, :)) <= 0.12, 2));
  end
end
