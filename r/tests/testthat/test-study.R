# Studies: the study runner's tables from a data frame, equal to the command-line program's.

test_that("a study gives the tables of kelvora study, every number exact", {
  trials <- study_trials()
  study <- kelvora_study(trials, x = "level", correct = "response",
                         by = c("subject", "condition"), shape = "Weibull", runs = 99,
                         seed = 7, do_bootstrap_t = TRUE, verbose = FALSE)
  expect_true("tlims_0.159" %in% names(study$thresholds))
  expect_tables_of_the_program(
    study, trials,
    c("--by", "subject,condition", "-e", shQuote("#runs 99"), "-e", shQuote("#random_seed 7"),
      "-e", shQuote("#shape Weibull"), "-e", shQuote("#do_bootstrap_t true")),
    c("params", "thresholds", "slopes", "fits", "blocks", "comparisons"))
})

test_that("a study's group equals a fit of the same blocks with the group's seed", {
  trials <- study_trials()
  study <- kelvora_study(trials, x = "level", correct = "response", by = "condition",
                         runs = 50, seed = 3, verbose = FALSE)
  a <- study$blocks[study$blocks$condition == "A", ]
  seed <- study$fits$seed[study$fits$condition == "A"]
  fit <- kelvora_fit(data.frame(x = a$x, correct = a$correct, trials = a$trials), runs = 50,
                     seed = seed, verbose = FALSE)
  expect_identical(study$thresholds[study$thresholds$condition == "A", -1],
                   as.data.frame(fit, table = "thresholds"), ignore_attr = TRUE)
})

test_that("columns of any R type: logical outcomes and factors", {
  trials <- study_trials()
  as_numbers <- kelvora_study(trials, x = "level", correct = "response", by = "condition",
                              seed = 1, verbose = FALSE)
  trials$response <- trials$response == 1
  trials$condition <- factor(trials$condition)
  as_types <- kelvora_study(trials, x = "level", correct = "response", by = "condition",
                            seed = 1, verbose = FALSE)
  expect_identical(as.character(as_types$params$condition), as_numbers$params$condition)
  expect_identical(as_types$params[-1], as_numbers$params[-1])
})

test_that("grouping columns keep their type, groups and comparisons follow a factor's levels", {
  trials <- study_trials()
  trials$condition <- factor(trials$condition, levels = c("B", "A"))  # B first
  trials$subject_id <- as.integer(sub("s", "", trials$subject))
  trials$block <- trials$level > 2
  trials$weight <- as.double(trials$subject_id) / 2
  study <- kelvora_study(trials, x = "level", correct = "response",
                         by = c("subject_id", "condition"), runs = 20, seed = 1)
  expect_identical(levels(study$fits$condition), c("B", "A"))
  expect_identical(as.character(study$fits$condition), rep(c("B", "A"), 3))
  expect_identical(study$fits$subject_id, rep(1:3, each = 2))
  for (column in c("blocks", "trials", "seed")) expect_type(study$fits[[column]], "integer")
  for (column in c("correct", "trials")) expect_type(study$blocks[[column]], "integer")
  expect_type(study$seed, "integer")
  # Each subject's conditions compare in the levels' order: A - B for every one of them.
  within <- study$comparisons[study$comparisons$subject_id_1 == study$comparisons$subject_id_2, ]
  expect_true(all(within$condition_1 == "B" & within$condition_2 == "A"))
  expect_s3_class(within$condition_1, "factor")
  # A logical and a double grouping column come back as such.
  other <- kelvora_study(trials, x = "level", correct = "response", by = c("weight", "block"),
                         runs = 0, seed = 1)
  expect_type(other$params$weight, "double")
  expect_type(other$params$block, "logical")
  expect_setequal(unique(other$params$weight), c(0.5, 1, 1.5))
})

test_that("bad tables and arguments are R errors naming what is wrong", {
  trials <- study_trials()
  bad_level <- trials
  bad_level$level <- as.character(bad_level$level)
  bad_level$level[3] <- "high"
  missing_level <- trials
  missing_level$level[5] <- NA
  missing_key <- transform(trials, block = ifelse(seq_len(nrow(trials)) == 7, NA, 1))
  latin <- trials
  latin$subject[2] <- iconv("Jos\u00e9", "UTF-8", "latin1")  # marked latin1: a valid text
  unmarked <- trials
  unmarked$subject[2] <- rawToChar(as.raw(c(0x4a, 0x6f, 0x73, 0xe9)))  # bytes of no encoding
  cases <- list(
    list(quote(kelvora_study(missing_key, x = "level", correct = "response", by = "block")),
         paste("data: row 7, column \"block\" is missing: every row needs a value of each",
               "grouping column")),
    list(quote(kelvora_study(unmarked, x = "level", correct = "response", by = "subject")),
         paste("data: row 2, column \"subject\" is not UTF-8 text (byte 0xE9 at position 4):",
               "save the table as UTF-8")),
    list(quote(kelvora_study(trials, x = "level", correct = "response", by = "subject",
                             compare_within = "level")),
         "cannot compare within \"level\": it is not a grouping column"),
    list(quote(kelvora_study(bad_level, x = "level", correct = "response")),
         "data: row 3, column \"level\": \"high\" is not a number"),
    list(quote(kelvora_study(missing_level, x = "level", correct = "response")),
         "data: row 5, column \"level\": \"NaN\" is not a finite number"),
    list(quote(kelvora_study(trials, x = "stimulus", correct = "response")),
         "data: no column \"stimulus\""),
    list(quote(kelvora_study(trials, correct = "response")), "x must name a column of data"),
    list(quote(kelvora_study(as.matrix(trials), x = "level", correct = "response")),
         "data must be a data frame with one row per trial or per block"),
    list(quote(kelvora_study(trials, x = "level", correct = "response", write_pa = "p")),
         "WRITE_PA"),
    list(quote(kelvora_study(trials, x = "level", correct = "response", jobs = -1)),
         "jobs must be the number of groups to run at once (0: one per core)"))
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("a group that cannot be fitted is reported; the others go on", {
  trials <- study_trials()
  lone <- data.frame(subject = "s9", condition = "A", level = 2, response = 1)
  expect_warning(
    study <- kelvora_study(rbind(trials, lone), x = "level", correct = "response",
                           by = "subject", verbose = FALSE),
    "1 of .* groups could not be fitted: their messages are in fits\\$status")
  expect_identical(study$fits$status[study$fits$subject == "s9"],
                   "1 stimulus level (x = 2); a fit needs at least 2")
  expect_true(all(study$fits$status[study$fits$subject != "s9"] == "ok"))
})

test_that("texts of any encoding come back as UTF-8, dates as dates", {
  trials <- study_trials()
  trials$subject[trials$subject == "s1"] <- iconv("Jos\u00e9", "UTF-8", "latin1")
  trials$day <- as.Date(ifelse(trials$condition == "A", "2020-03-01", "2020-03-02"))
  study <- kelvora_study(trials, x = "level", correct = "response", by = c("subject", "day"),
                         compare_within = "subject", runs = 9, seed = 4, verbose = FALSE)
  expect_true("Jos\u00e9" %in% study$fits$subject)
  expect_identical(Encoding(study$fits$subject[1]), "UTF-8")
  expect_s3_class(study$fits$day, "Date")
  expect_s3_class(study$comparisons$day_1, "Date")
  expect_identical(format(study$params$day[1]), "2020-03-01")
  expect_true(all(study$comparisons$subject_1 == study$comparisons$subject_2))
  # The seeds of the same table given as text: what a CSV file of it holds.
  as_text <- trials
  as_text$day <- format(as_text$day)
  same <- kelvora_study(as_text, x = "level", correct = "response", by = c("subject", "day"),
                        runs = 9, seed = 4, verbose = FALSE)
  expect_identical(study$fits$seed, same$fits$seed)
  stamps <- transform(trials, at = as.POSIXct("2020-03-01 12:30:00", tz = "Europe/Berlin"))
  at <- kelvora_study(stamps, x = "level", correct = "response", by = "at", runs = 0,
                      seed = 4, verbose = FALSE)
  expect_identical(at$params$at[1], stamps$at[1])
})

test_that("NaN limits have their reasons and no p is below what the runs allow", {
  # 39 runs resolve levels from 1/40 to 39/40 only: 0.023 and 0.977 are beyond them. The
  # thresholds of s1 differ in every run, so p is its floor 2 / (R + 1), not 0.
  study <- suppressWarnings(kelvora_study(study_trials(), x = "level", correct = "response",
                                          by = c("subject", "condition"),
                                          compare_within = "subject", runs = 39, seed = 3,
                                          verbose = FALSE))
  th <- study$thresholds
  expect_true(all(is.nan(th[["quant_0.023"]])))
  expect_true(all(startsWith(th$nan, "beyond-runs: quant_0.023, quant_0.977")))
  p <- study$comparisons$p_two_sided
  expect_true(all(p >= 2 / 40 & p <= 1))
  expect_true((2 / 40) %in% p)
  expect_true(all(study$comparisons$nan == "beyond-runs: quant_0.023, quant_0.977"))
  text <- paste(capture.output(print(study)), collapse = "\n")
  expect_match(text, "NaN limits of the thresholds\n  s1/A cut 0.2: beyond-runs: quant_0.023",
               fixed = TRUE)
  expect_match(text, "  NaN in 9 rows: beyond-runs: quant_0.023, quant_0.977", fixed = TRUE)
})
