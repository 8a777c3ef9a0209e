.onLoad <- function(libname, pkgname) {
  # Console text and warnings are handed to message() and warning() after each call.
  .Call(C_kelvora_quiet_host)
}

# Columns that ggplot2's aes() finds in the plotted data frames.
utils::globalVariables(c("x", "p", "psi", "trials", "colour", "y", "lo", "hi", "est"))
