# The data argument of a job: a numeric matrix of three columns, handed over as it is (the
# engine guesses its layout unless #matrix_format says it), or a data frame with the columns
# x, correct and either trials or wrong.

job_data <- function(data) {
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
