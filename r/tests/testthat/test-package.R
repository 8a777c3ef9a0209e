# The package as R's tools see it.

test_that("compiled code writes nothing to the process's stdout or stderr and never exits R", {
  # R CMD check's own test of the installed library (abort, exit, printf, stdout, ...).
  found <- tools:::check_compiled_code(system.file(package = "kelvora"))
  expect_identical(format(found), character(0))
})
