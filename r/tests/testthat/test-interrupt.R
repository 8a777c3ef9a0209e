# Ctrl-C during a long bootstrap ends the call with R's interrupt; the session goes on.

# Runs `long_call` (work that only an interrupt ends: a billion inner refits) in a session of
# its own and interrupts it once the session says, by a file, that the call is about to begin:
# an event, not a delay. The call must then end; five minutes is a guard, however busy the
# machine.
interrupted_session <- function(long_call) {
  skip_if_not_installed("callr")
  session <- callr::r_session$new()
  on.exit(session$close())
  started <- tempfile()
  session$call(function(lib, long_call, started) {
    .libPaths(c(lib, .libPaths()))
    library(kelvora)
    tryCatch({
      file.create(started)
      long_call()
      "finished"
    }, interrupt = function(e) "interrupted")
  }, list(lib = .libPaths(), long_call = long_call, started = started))
  for (i in seq_len(6000)) if (!file.exists(started)) Sys.sleep(0.05)
  expect_true(file.exists(started))
  session$interrupt()
  expect_equal(session$poll_process(300000), "ready")
  result <- session$read()
  expect_null(result$error)
  expect_identical(result$result, "interrupted")
  # The same session fits again.
  after <- session$run(function() {
    kelvora::kelvora_fit(data.frame(x = 1:5, correct = c(10, 12, 15, 18, 20), trials = 20),
                         runs = 20, seed = 1, verbose = FALSE)$est
  })
  expect_equal(ncol(after), 4)
}

test_that("a long fit is interrupted, also inside its inner bootstraps", {
  interrupted_session(function() {
    blocks <- data.frame(x = 1:6, correct = c(21, 25, 30, 36, 39, 40), trials = 40)
    kelvora_fit(blocks, runs = 100000, calibrate = 10000, seed = 1, verbose = FALSE)
  })
})

test_that("a long study is interrupted", {
  interrupted_session(function() {
    trials <- expand.grid(level = 1:6, rep = 1:20, condition = c("A", "B", "C", "D"))
    trials$response <- as.integer(trials$level + trials$rep %% 3 > 3)
    kelvora_study(trials, x = "level", correct = "response", by = "condition",
                  runs = 100000, calibrate = 10000, seed = 1, verbose = FALSE)
  })
})
