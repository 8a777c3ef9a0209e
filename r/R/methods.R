print.kelvora_fit <- function(x, ...) { invisible(x) }
summary.kelvora_fit <- function(object, ...) structure(list(fit = object), class = "summary.kelvora_fit")
print.summary.kelvora_fit <- function(x, ...) invisible(x)
plot.kelvora_fit <- function(x, ...) invisible(x)
as.data.frame.kelvora_fit <- function(x, row.names = NULL, optional = FALSE, ...) NULL
