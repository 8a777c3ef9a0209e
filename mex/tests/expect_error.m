function expect_error(f, message)
  % Calls f and fails unless it raises an error with exactly this message.
  try
    f();
  catch err
    if ~strcmp(err.message, message)
      error('expected the error "%s", got "%s"', message, err.message);
    end
    return;
  end
  error('expected the error "%s", but the call succeeded', message);
end
