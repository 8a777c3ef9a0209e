function kv_assert_bits(what, got, want)
  % Fails unless got and want hold the same doubles to the last bit (the sign of a zero and
  % of a NaN included) and have the same size. Empty arrays of any shape count as equal,
  % since printed results do not show the shape of an empty array.
  if isempty(got) && isempty(want)
    return;
  end
  if ~isequal(size(got), size(want))
    error('%s: size %s, expected %s', what, mat2str(size(got)), mat2str(size(want)));
  end
  if ~isa(got, 'double')
    error('%s: class %s, expected double', what, class(got));
  end
  g = typecast(got(:), 'uint64');
  w = typecast(double(want(:)), 'uint64');
  k = find(g ~= w, 1);
  if ~isempty(k)
    [i, j] = ind2sub(size(want), k);
    error('%s(%d,%d): %.17g (%s), expected %.17g (%s); %d of %d values differ', what, i, j, ...
          got(k), num2hex(got(k)), want(k), num2hex(want(k)), nnz(g ~= w), numel(w));
  end
end
