# The preference text of a job: the caller's own text, then every option given as an
# argument, one entry per option ("#key value"), so that an argument overrides the same key
# in the text (the engine takes the last entry of a key).

# Arguments of kelvora_fit() and kelvora_study() that stand for preference keys.
named_option_keys <- c(shape = "shape", n_intervals = "n_intervals", runs = "runs",
                       seed = "random_seed", cuts = "cuts", conf = "conf",
                       threads = "threads")

# Those of the named arguments that the call gave, as options (argument order of the key
# list above); `call` is the caller's match.call(), `env` its environment.
named_options <- function(call, env) {
  given <- intersect(names(named_option_keys), names(call))
  setNames(lapply(given, function(arg) get(arg, envir = env)), named_option_keys[given])
}

option_value_text <- function(key, value) {
  bad <- function(what) {
    stop(sprintf("option %s: %s", key, what), call. = FALSE)
  }
  if (is.factor(value)) value <- as.character(value)
  if (is.character(value)) {
    if (length(value) != 1L || is.na(value)) bad("give one string")
    if (grepl("[\r\n]", value)) bad("a value cannot contain a line break")
    return(value)
  }
  if (is.logical(value)) {
    if (length(value) != 1L) bad("give TRUE or FALSE")
    # NA stands for a missing number, which the engine writes NaN (as in #fix_gamma NaN).
    if (is.na(value)) return("NaN")
    return(if (value) "TRUE" else "FALSE")
  }
  if (is.numeric(value) && is.null(dim(value))) {
    return(paste(format_numbers(value), collapse = " "))
  }
  bad("give a number, a numeric vector, TRUE/FALSE or a string")
}

# `options`: a named list; keys as the engine knows them, case ignored.
options_text <- function(options) {
  if (length(options) == 0L) return(character())
  keys <- names(options)
  if (is.null(keys) || any(!nzchar(keys)))
    stop("every option in ... needs a name, e.g. lambda_prior = \"flat 0 0.06\"",
         call. = FALSE)
  bad <- !grepl("^[A-Za-z][A-Za-z0-9_]*$", keys)
  if (any(bad)) stop(sprintf("option name \"%s\" is not a key", keys[bad][1]), call. = FALSE)
  twice <- duplicated(toupper(keys))
  if (any(twice)) stop(sprintf("option %s is given twice", keys[twice][1]), call. = FALSE)
  vapply(seq_along(options), function(i) {
    value <- option_value_text(keys[i], options[[i]])
    if (nzchar(value)) sprintf("#%s %s", keys[i], value) else sprintf("#%s", keys[i])
  }, "")
}

# The caller's preference text: NULL, or a character vector of lines.
prefs_lines <- function(prefs) {
  if (is.null(prefs)) return(character())
  if (!is.character(prefs) || anyNA(prefs))
    stop("prefs must be preference text (a character vector), e.g. \"#shape Weibull\"",
         call. = FALSE)
  prefs
}

job_text <- function(lines) paste(c(lines, ""), collapse = "\n")

prefs_have_key <- function(text, key) .Call(C_kelvora_prefs_have_key, text, key)

format_numbers <- function(x) .Call(C_kelvora_format_numbers, as.double(x))
