function test_selftest()
  % kelvora('-t') prints the self-test report, ending in the verdict, returns nothing and
  % writes nothing; the next job runs as usual.
  report = evalc('kelvora(''-t'')');
  lines = strsplit(report, "\n");
  expect = {
    ['kelvora engine self test (engine version = ' getenv('KELVORA_VERSION') ')']
    '(2) Fitting Weibull function to standard 2AFC data...'
    '  fitted parameters : {a = 3.06939, b = 4.01242, g = 0.5, l = 0}'
    '          should be : {a = 3.06836, b = 4.00961, g = 0.5, l = 3.09818e-07}'
    'All further floating-point tests were successful.'
    '*** success! ***'
  };
  for i = 1:numel(expect)
    assert(any(strcmp(lines, expect{i})), 'the self-test report lacks the line "%s":\n%s', expect{i}, report);
  end
  assert(~any(strncmp(lines, 'Warning', 7)), 'the self test warns:\n%s', report);
  written = setdiff(who(), {'report', 'lines', 'expect', 'i'});
  assert(isempty(written), 'the self test wrote %s', strjoin(written, ', '));
  % Text that only looks like the switch is a preference text.
  expect_error(@() kelvora('-T'), 'kelvora: no data supplied!');
  expect_error(@() kelvora('-tt'), 'kelvora: no data supplied!');
  est = kelvora(kv_selftest_data(), sprintf('#shape Weibull\n#verbose false'));
  assert(abs(est(1) - 3.06939) < 1e-5, 'the job after the self test');
end
