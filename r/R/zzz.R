.onLoad <- function(libname, pkgname) {
  # Console text and warnings are handed to message() and warning() after each call.
  .Call(C_kelvora_quiet_host)
}
