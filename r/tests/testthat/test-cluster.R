# kelvora_study on a cluster of the parallel package: the same bits as one local run.

# Alike to the last bit: identical() with num.eq = FALSE tells -0 from 0 and one NaN from
# another, which testthat's comparison does not; that shows where they differ.
expect_same_study <- function(remote, local) {
  expect_identical(remote, local)
  expect_true(identical(remote, local, num.eq = FALSE))
}

test_that("a PSOCK cluster of two workers gives the local bits, joint fits too", {
  cl <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cl))
  # The workers find kelvora where this session does.
  parallel::clusterCall(cl, function(paths) invisible(.libPaths(paths)), .libPaths())
  trials <- study_trials()
  trials$subject <- factor(trials$subject, levels = c("s3", "s1", "s2"))
  plain <- list(trials, x = "level", correct = "response", by = c("subject", "condition"),
                runs = 19, seed = 4)
  joint <- list(trials, x = "level", correct = "response", by = "subject",
                conditions = "condition", model = "lambda=shared", compare = "alpha=shared",
                runs = 9, seed = 4)
  for (args in list(plain, joint)) {
    local <- suppressWarnings(do.call(kelvora_study, args))
    for (size in list(NULL, 1, 2)) {
      remote <- suppressWarnings(do.call(kelvora_study, c(args, cl = list(cl),
                                                           chunk_size = list(size))))
      expect_same_study(remote, local)
    }
  }
})

test_that("a FORK cluster of two workers gives the local bits", {
  skip_on_os("windows")  # forked workers are for Unix alone
  cl <- parallel::makeForkCluster(2)
  on.exit(parallel::stopCluster(cl))
  args <- list(study_trials(), x = "level", correct = "response", by = c("subject", "condition"),
               runs = 19, seed = 4)
  local <- suppressWarnings(do.call(kelvora_study, args))
  for (size in list(NULL, 1)) {
    remote <- suppressWarnings(do.call(kelvora_study, c(args, cl = list(cl),
                                                         chunk_size = list(size))))
    expect_same_study(remote, local)
  }
})

test_that("a cluster whose worker died is named as the cause", {
  skip_on_os("windows")
  cl <- parallel::makePSOCKcluster(2)
  # stopCluster cannot tell the dead worker: closing its connections ends the live one.
  on.exit(for (node in cl) try(close(node$con), silent = TRUE))
  parallel::clusterCall(cl, function(paths) invisible(.libPaths(paths)), .libPaths())
  # Once killed, the worker runs nothing more: the chunks sent to it never come back.
  tools::pskill(parallel::clusterCall(cl[1], Sys.getpid)[[1]], tools::SIGKILL)
  expect_error(kelvora_study(study_trials(), x = "level", correct = "response",
                             by = c("subject", "condition"), runs = 9, seed = 4, cl = cl,
                             chunk_size = 1),
               paste0("^the cluster failed \\(.+\\): a worker may have died; stop the cluster ",
                      "\\(parallel::stopCluster\\) and run the study on a new one$"))
})

test_that("a study on a cluster refuses what it refuses locally", {
  trials <- study_trials()
  expect_error(kelvora_study(trials, x = "level", correct = "response", cl = "cluster"),
               "cl must be a cluster of the parallel package")
  cl <- parallel::makePSOCKcluster(1)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterCall(cl, function(paths) invisible(.libPaths(paths)), .libPaths())
  expect_error(kelvora_study(trials, x = "level", correct = "response", cl = cl,
                             chunk_size = 0),
               "chunk_size must be a whole number of groups, at least 1")
  bad <- list(trials, x = "level", correct = "response", by = "subject",
              conditions = "condition", model = "beta=nonsense", runs = 9, seed = 4)
  local <- tryCatch(do.call(kelvora_study, bad), error = conditionMessage)
  remote <- tryCatch(do.call(kelvora_study, c(bad, cl = list(cl))), error = conditionMessage)
  expect_identical(remote, local)
  expect_error(kelvora_study(trials, x = "nope", correct = "response", cl = cl),
               "no column")
})
