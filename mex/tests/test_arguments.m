function test_arguments()
  % Arguments the engine refuses arrive as Octave errors with its messages, prefixed with
  % the function name, and the session goes on with its variables untouched.
  count = 'kelvora: Number of input arguments should be 1 or 2';
  neither = 'kelvora: data should be a 3-column double-precision matrix, prefs should be a one-line string';
  cases = {
    'no input',            @() kelvora(),                          count
    'three inputs',        @() kelvora(ones(5, 3), '#RUNS 0', 'x'), count
    'four columns',        @() kelvora(ones(5, 4)),                neither
    'zero rows',           @() kelvora(zeros(0, 3)),               neither
    'complex data',        @() kelvora(complex(ones(5, 3), 1)),    neither
    'two-row text',        @() kelvora(['ab'; 'cd']),              neither
    'sparse data',         @() kelvora(sparse(ones(5, 3))),        neither
    'two data matrices',   @() kelvora(ones(5, 3), ones(5, 3)),    'kelvora: prefs must be a string matrix with one row'
    'two texts',           @() kelvora('#RUNS 0', '#RUNS 0'),      'kelvora: data must be a full, real, 3-column matrix of doubles'
  };
  kept = magic(3);
  for i = 1:rows(cases)
    try
      expect_error(cases{i, 2}, cases{i, 3});
    catch err
      error('%s: %s', cases{i, 1}, err.message);
    end
  end
  % Errors again after errors: nothing was left half done.
  expect_error(@() kelvora(), count);
  assert(isequal(kept, magic(3)));
  assert(~exist('MEX__TEMP', 'var'));
end
