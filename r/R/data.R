# The data argument of a job: a numeric matrix of three columns, handed over as it is (the
# engine guesses its layout unless #matrix_format says it), or a data frame: with columns
# picked by `columns` (x, correct and trials or wrong; without either, one trial per row),
# or with the columns x, correct and either trials or wrong.

job_data <- function(data, columns = list()) {
  if (length(columns)) {
    if (!is.data.frame(data))
      stop("x, correct, trials and wrong pick columns of a data frame", call. = FALSE)
    return(picked_job_data(data, columns))
  }
  if (is.null(data)) return(list(matrix = NULL, format = NULL))
  if (is.data.frame(data)) return(data_frame_job_data(data))
  if (is.matrix(data) && (is.numeric(data) || is.logical(data))) {
    if (ncol(data) != 3L)
      stop(sprintf("data must have three columns (x and two counts or a proportion); it has %d",
                   ncol(data)), call. = FALSE)
    m <- data
    storage.mode(m) <- "double"
    dimnames(m) <- NULL
    return(list(matrix = m, format = NULL))
  }
  stop("data must be a numeric matrix of three columns or a data frame with the columns ",
       "x, correct and trials (or wrong)", call. = FALSE)
}

data_frame_job_data <- function(data) {
  has <- function(column) column %in% names(data)
  missing <- c("x", "correct")[!c(has("x"), has("correct"))]
  if (length(missing) > 0L)
    stop(sprintf("data has no column %s (it needs x, correct and trials or wrong)",
                 paste(missing, collapse = " or ")), call. = FALSE)
  if (has("trials") == has("wrong"))
    stop(if (has("trials")) "data has both trials and wrong columns: give one of them"
         else "data needs a column trials (number of trials) or wrong (number wrong)",
         call. = FALSE)
  counts <- if (has("trials")) "trials" else "wrong"
  columns <- c("x", "correct", counts)
  for (column in columns) {
    if (!is.numeric(data[[column]]) && !is.logical(data[[column]]))
      stop(sprintf("data column %s must be numeric", column), call. = FALSE)
  }
  m <- cbind(as.double(data$x), as.double(data$correct), as.double(data[[counts]]))
  list(matrix = m, format = if (counts == "trials") "XRN" else "XRW")
}

# The columns picked by name, as Python's fit picks them: x and correct, and trials or wrong
# for one block per row; without either, every row is one trial (correct 1 or 0, TRUE or
# FALSE), and the rows are pooled into one block per stimulus level by the study runner's
# rule, the blocks in the order of their first rows.
picked_job_data <- function(data, columns) {
  for (role in names(columns)) {
    name <- columns[[role]]
    if (!is.character(name) || length(name) != 1L || is.na(name))
      stop(role, " must be one column name", call. = FALSE)
    if (!name %in% names(data))
      stop(sprintf("%s = \"%s\": data has no column %s (its columns: %s)", role, name, name,
                   paste(names(data), collapse = ", ")), call. = FALSE)
  }
  if (is.null(columns$x) || is.null(columns$correct))
    stop("columns of a data frame are picked with x and correct", call. = FALSE)
  if (!is.null(columns$trials) && !is.null(columns$wrong))
    stop("give trials or wrong, not both", call. = FALSE)
  counts <- if (!is.null(columns$trials)) "trials" else if (!is.null(columns$wrong)) "wrong"
  if (is.null(counts)) {
    pooled <- .Call(C_kelvora_pool_trials, data, c(columns$x, columns$correct))
    if (!pooled$ok) stop(pooled$error, call. = FALSE)
    return(list(matrix = pooled$blocks, format = "XRN"))
  }
  picked <- c(columns$x, columns$correct, columns[[counts]])
  for (name in picked) {
    if (!is.numeric(data[[name]]) && !is.logical(data[[name]]))
      stop(sprintf("data column %s must be numeric", name), call. = FALSE)
  }
  m <- cbind(as.double(data[[picked[1]]]), as.double(data[[picked[2]]]),
             as.double(data[[picked[3]]]))
  list(matrix = m, format = if (counts == "trials") "XRN" else "XRW")
}
