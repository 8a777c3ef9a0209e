function test_workspace_names()
  % Names a user may hold that the write-back must not trip over: a variable named clear, the
  % user's own MEX__TEMP, a target named MEX__TEMP; appends onto values that are not double;
  % and text with a NUL byte.
  output_named_clear();
  users_own_temporary();
  append_onto_other_types();
  nul_byte();
end

function output_named_clear()
  data = kv_selftest_data();
  quiet = sprintf('#runs 0\n#verbose false\n');
  lastwarn('');
  kelvora(data, [quiet '#write_pa_est clear']);
  assert(isequal(size(clear), [1 4]), 'clear was not written');
  % Later writes of the session still work, and leave no temporary behind.
  kelvora(data, [quiet '#write_pa_est later']);
  assert(isequal(later, clear), 'the write after clear failed');
  assert(isempty(lastwarn()), 'a write warned: %s', lastwarn());
  assert(~exist('MEX__TEMP', 'var'), 'MEX__TEMP was left behind');
end

function users_own_temporary()
  data = kv_selftest_data();
  quiet = sprintf('#runs 0\n#verbose false\n');
  MEX__TEMP = 'mine';
  est = kelvora(data, [quiet sprintf('#write_pa_est x\n#write_th_est s.th')]);
  assert(strcmp(MEX__TEMP, 'mine'), 'the user''s MEX__TEMP changed');
  assert(isequal(x, est) && isequal(size(s.th), [1 3]), 'results not written beside MEX__TEMP');
  assert(~exist('MEX__TEMP_2', 'var'), 'a temporary was left behind');
  clear MEX__TEMP;
  est = kelvora(data, [quiet '#write_pa_est MEX__TEMP']);
  assert(isequal(MEX__TEMP, est), 'a result named MEX__TEMP was dropped');
end

function append_onto_other_types()
  data = kv_selftest_data();
  kinds = {int8([1 2 3 4]), true(1, 4), {1, 2, 3, 4}, 'abcd', single([1 2 3 4])};
  for i = 1:numel(kinds)
    v = kinds{i};
    lastwarn('');
    kelvora(data, sprintf('#runs 0\n#verbose false\n#write_pa_est -a v'));
    assert(isequal(v, kinds{i}) && strcmp(class(v), class(kinds{i})), ...
           'a %s variable was changed by -a', class(kinds{i}));
    expected = 'could not append data to v, because it does not hold double values: it is left as it was';
    assert(strcmp(lastwarn(), expected), 'a %s: the warning is "%s"', class(kinds{i}), lastwarn());
  end
end

function nul_byte()
  data = kv_selftest_data();
  expect_error(@() kelvora(data, ['#shape Wei' char(0) 'zzzz']), ...
               'kelvora: the preference text holds a NUL byte (character 11)');
end
