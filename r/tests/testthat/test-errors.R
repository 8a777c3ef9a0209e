# Bad input ends the call with an R error that says what is wrong; the session goes on.

test_that("bad arguments and bad options are R errors with the engine's message", {
  bad_counts <- blocks_2afc()
  bad_counts$correct[2] <- -1
  cases <- list(
    list(quote(kelvora_fit(blocks_2afc(), shape = "logit")),
         "Unknown SHAPE \"logit\" - recognized values are:\n\tcumulative Gaussian\n\tGumbel\n\tlogistic\n\tWeibull\n\tlinear"),
    list(quote(kelvora_fit(blocks_2afc(), runs = -1)), "RUNS cannot be less than 0"),
    list(quote(kelvora_fit(blocks_2afc(), seed = 1.5)), "RANDOM_SEED must be a whole number"),
    list(quote(kelvora_fit(blocks_2afc(), fix_gamma_x = 1)),
         "Unrecognized option \"FIX_GAMMA_X\""),
    list(quote(kelvora_fit(bad_counts)), "error in data matrix: illegal negative values"),
    list(quote(kelvora_fit(NULL)), "no data supplied!"))
  for (case in cases) {
    error <- tryCatch(eval(case[[1]]), error = identity, message = function(m) NULL)
    expect_s3_class(error, "kelvora_error")
    expect_identical(conditionMessage(error), case[[2]])
  }
})

test_that("arguments that cannot become a job are refused before the engine runs", {
  no_wrong <- blocks_2afc()
  both <- transform(no_wrong, wrong = trials - correct)
  cases <- list(
    list(quote(kelvora_fit(blocks_2afc(), NULL, 0.5)),
         "every option in ... needs a name, e.g. lambda_prior = \"flat 0 0.06\""),
    list(quote(kelvora_fit(blocks_2afc(), seed = 1, random_seed = 2)),
         "option random_seed is given twice"),
    list(quote(kelvora_fit(blocks_2afc(), write_pa = "p\n#runs 5")),
         "option write_pa: a value cannot contain a line break"),
    list(quote(kelvora_fit(blocks_2afc(), cuts = list(0.5))),
         "option cuts: give a number, a numeric vector, TRUE/FALSE or a string"),
    list(quote(kelvora_fit(blocks_2afc(), `#runs` = 5)), "option name \"#runs\" is not a key"),
    list(quote(kelvora_fit(blocks_2afc(), prefs = 5)),
         "prefs must be preference text (a character vector), e.g. \"#shape Weibull\""),
    list(quote(kelvora_fit(blocks_2afc(), verbose = NA)), "verbose must be TRUE or FALSE"),
    list(quote(kelvora_fit(blocks_2afc()[, c("x", "trials")])),
         "data has no column correct (it needs x, correct and trials or wrong)"),
    list(quote(kelvora_fit(both)), "data has both trials and wrong columns: give one of them"),
    list(quote(kelvora_fit(blocks_2afc()[, c("x", "correct")])),
         "data needs a column trials (number of trials) or wrong (number wrong)"),
    list(quote(kelvora_fit(transform(blocks_2afc(), x = as.character(x)))),
         "data column x must be numeric"),
    list(quote(kelvora_fit(matrix(1, 4, 2))),
         "data must have three columns (x and two counts or a proportion); it has 2"),
    list(quote(kelvora_fit("data.txt")),
         "data must be a numeric matrix of three columns or a data frame with the columns x, correct and trials (or wrong)"),
    list(quote(kelvora_fit(blocks_2afc(), matrix_format = "XYN")),
         "matrix_format cannot be given with a data frame: its column names say the layout"))
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("the session keeps working after many failed calls", {
  before <- kelvora_fit(blocks_2afc(), runs = 50, seed = 9, verbose = FALSE)
  for (i in 1:200) {
    expect_error(kelvora_fit(blocks_2afc(), cuts = 101, verbose = FALSE), "CUTS")
    expect_error(kelvora_fit(blocks_2afc(), shape = "nope", verbose = FALSE), "Unknown SHAPE")
  }
  after <- kelvora_fit(blocks_2afc(), runs = 50, seed = 9, verbose = FALSE)
  expect_identical(after, before)
})
