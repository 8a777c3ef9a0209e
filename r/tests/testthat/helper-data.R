# Eight blocks of a two-alternative forced-choice experiment (the example job's data).
blocks_2afc <- function() {
  data.frame(x = c(1, 1.6, 1.8, 2.5, 3, 3.5, 4, 6),
             correct = c(20, 23, 35, 40, 49, 52, 40, 40),
             trials = c(40, 40, 60, 60, 60, 60, 40, 40))
}
