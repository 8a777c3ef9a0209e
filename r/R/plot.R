# Figures of fits and studies: the data as proportions, the fitted curves and the thresholds
# with their confidence limits, and a fit's goodness of fit. Every value drawn comes from the
# engine (the fitted psi through the study runner's curve function, the deviance residuals by
# the engine's rule, the limits from the tidy tables); ggplot2 draws when it is installed,
# base graphics otherwise.

curve_values <- function(prefs, est, x) {
  .Call(C_kelvora_curve, prefs, as.double(est), as.double(x))
}

# The share of the data's range the curve extends beyond it on either side.
curve_margin <- 0.04

# Levels over the data's range with a small margin (on the log scale with logx), never
# below 0 when every level is at or above 0.
curve_grid <- function(x, logx, n = 201) {
  x <- x[is.finite(x)]
  if (logx) {
    span <- range(log10(x))
    width <- max(diff(span), 1e-3)
    return(10^seq(span[1] - curve_margin * width, span[2] + curve_margin * width,
                  length.out = n))
  }
  span <- range(x)
  width <- max(diff(span), 1e-12)
  left <- span[1] - curve_margin * width
  if (span[1] >= 0) left <- max(left, 0)
  seq(left, span[2] + curve_margin * width, length.out = n)
}

check_logx <- function(x, logx) {
  if (!is.logical(logx) || length(logx) != 1L || is.na(logx))
    stop("logx must be TRUE or FALSE", call. = FALSE)
  if (logx && any(x <= 0, na.rm = TRUE))
    stop("logx = TRUE needs every stimulus level above 0", call. = FALSE)
}

# Axis labels from the data: the x column's name, and for a yes/no task (n_intervals 1) the
# proportion of the correct column's answers, else the proportion correct.
axis_labels <- function(x_name, correct_name, n_intervals, xlab, ylab) {
  if (is.null(xlab)) xlab <- if (length(x_name)) x_name else "stimulus level x"
  if (is.null(ylab)) {
    ylab <- if (!identical(as.integer(n_intervals), 1L)) "proportion correct"
            else if (length(correct_name)) paste("proportion of", correct_name)
            else "proportion of yes answers"
  }
  c(xlab, ylab)
}

# The outermost confidence levels' limits of each row of a tidy table: BCa where the engine
# could compute them, percentile limits otherwise.
outer_limits <- function(t) {
  lims <- grep("^lims_", names(t), value = TRUE)
  quant <- grep("^quant_", names(t), value = TRUE)
  if (length(lims) < 2) return(data.frame(lo = rep(NA_real_, nrow(t)), hi = NA_real_))
  pick <- function(a, b) ifelse(is.na(t[[a]]), t[[b]], t[[a]])
  data.frame(lo = pick(lims[1], quant[1]), hi = pick(lims[length(lims)], quant[length(quant)]))
}

# The pieces of one figure for one group: points, a curve over the range of the data, and
# the threshold marks at the height of the curve: those at the cuts on F (kind "F") and, from
# a table of thresholds on psi, those at its levels (kind "psi"), where psi reaches them.
group_figure <- function(prefs, est, points, thresholds, label, logx = FALSE,
                         psi_thresholds = NULL) {
  grid <- curve_grid(points$x, logx)
  curve <- data.frame(x = grid, psi = curve_values(prefs, est, grid))
  marks <- cbind(data.frame(cut = thresholds$cut, est = thresholds$est,
                            kind = rep("F", nrow(thresholds))),
                 outer_limits(thresholds))
  marks$y <- curve_values(prefs, est, marks$est)
  if (!is.null(psi_thresholds) && nrow(psi_thresholds) > 0) {
    on_psi <- cbind(data.frame(cut = psi_thresholds$psi_cut, est = psi_thresholds$est,
                               kind = "psi"),
                    outer_limits(psi_thresholds))
    on_psi$y <- ifelse(is.na(on_psi$est), NA_real_, on_psi$cut)
    marks <- rbind(marks, on_psi)
  }
  parts <- list(points = points, curve = curve, marks = marks)
  lapply(parts, function(p) {
    if (nrow(p) > 0) p$group <- label
    p
  })
}

# About three round numbers of trials over the blocks' range, for the size legend.
nice_sizes <- function(trials) {
  trials <- trials[is.finite(trials) & trials > 0]
  if (!length(trials)) return(numeric())
  if (min(trials) == max(trials)) return(max(trials))
  rounded <- function(v) max(1, signif(v, 1))
  sort(unique(vapply(c(min(trials), mean(range(trials)), max(trials)), rounded, 0)))
}

draw_figure <- function(parts, panel_of, colour_title, title, labels, logx, marker_scale) {
  # Panels and colours in the order of the groups (a factor's levels, else first rows), not
  # in the alphabetical order ggplot2 gives texts.
  in_order <- function(v) factor(as.character(v), levels = unique(as.character(v)))
  panel_of$panel <- in_order(panel_of$panel)
  panel_of$colour <- in_order(panel_of$colour)
  stack <- function(name) do.call(rbind, lapply(parts, `[[`, name))
  points <- stack("points")
  curve <- stack("curve")
  marks <- stack("marks")
  band <- stack("band")
  for (name in c("points", "curve", "marks", "band")) {
    frame <- get(name)
    if (!is.null(frame) && nrow(frame) > 0) {
      frame$panel <- panel_of$panel[match(frame$group, panel_of$group)]
      frame$colour <- panel_of$colour[match(frame$group, panel_of$group)]
    }
    assign(name, frame)
  }
  # One size scale for every panel: a marker's area stands for the same trials everywhere.
  most <- max(points$trials, na.rm = TRUE)
  sizes <- nice_sizes(points$trials)
  bars <- if (is.null(marks)) NULL
          else marks[!is.na(marks$lo) & !is.na(marks$hi) & !is.na(marks$y), , drop = FALSE]
  # Where there are thresholds on psi, the two kinds are told apart by their marks and named.
  kinds <- threshold_kinds(marks)
  if (isTRUE(getOption("kelvora.ggplot2", TRUE)) &&
      requireNamespace("ggplot2", quietly = TRUE)) {
    figure <- ggplot2::ggplot()
    if (!is.null(band))
      figure <- figure + ggplot2::geom_ribbon(data = band, ggplot2::aes(x, ymin = lo, ymax = hi),
                                              fill = "grey70", alpha = 0.5)
    figure <- figure +
      ggplot2::geom_line(data = curve, ggplot2::aes(x, psi, colour = colour)) +
      ggplot2::geom_point(data = points, ggplot2::aes(x, p, colour = colour, size = trials),
                          alpha = 0.6) +
      ggplot2::scale_size_area(max_size = 5 * sqrt(marker_scale), limits = c(0, most),
                               breaks = sizes) +
      ggplot2::labs(x = labels[1], y = labels[2], colour = colour_title, size = "trials",
                    title = title)
    if (!is.null(marks) && nrow(marks) > 0) {
      # A limit the engine could not compute (too few runs) leaves the threshold without bar;
      # the bars go last, on top of the data and of the threshold's mark.
      drawn <- marks[!is.na(marks$y), , drop = FALSE]
      figure <- figure +
        (if (is.null(kinds))
           ggplot2::geom_point(data = drawn, ggplot2::aes(est, y, colour = colour), shape = 18,
                               size = 3)
         else
           list(ggplot2::geom_point(data = drawn, ggplot2::aes(est, y, colour = colour,
                                                                shape = kind), size = 3),
                ggplot2::scale_shape_manual(values = kinds$pch, breaks = names(kinds$pch),
                                            labels = unname(kinds$label),
                                            name = "thresholds"))) +
        ggplot2::geom_errorbarh(data = bars, ggplot2::aes(y = y, xmin = lo, xmax = hi,
                                                           colour = colour), height = 0.03)
    }
    if (logx) figure <- figure + ggplot2::scale_x_log10()
    if (length(unique(panel_of$panel)) > 1) figure <- figure + ggplot2::facet_wrap(~panel)
    if (length(unique(panel_of$colour)) < 2) figure <- figure + ggplot2::guides(colour = "none")
    print(figure)
    return(invisible(figure))
  }
  panels <- levels(panel_of$panel)
  colours <- levels(panel_of$colour)
  palette <- setNames(hcl.colors(max(2, length(colours)), "Dark 3")[seq_along(colours)], colours)
  # Symbol sizes are diameters: the square root makes the area proportional to the trials.
  cex_of <- function(trials) 2.2 * sqrt(marker_scale * trials / most)
  old <- par(mfrow = grDevices::n2mfrow(length(panels)))
  on.exit(par(old))
  ylim <- range(c(0, 1, points$p), na.rm = TRUE)
  for (panel in panels) {
    here <- function(frame) frame[frame$panel == panel, , drop = FALSE]
    xlim <- range(c(here(points)$x, here(curve)$x), na.rm = TRUE)
    plot(NA, xlim = xlim, ylim = ylim, xlab = labels[1], ylab = labels[2],
         main = if (length(panels) > 1) panel else title, log = if (logx) "x" else "")
    for (colour in colours) {
      keep <- function(frame) {
        frame <- here(frame)
        frame[frame$colour == colour, , drop = FALSE]
      }
      bd <- keep(band)
      if (!is.null(bd) && nrow(bd) > 0)
        polygon(c(bd$x, rev(bd$x)), c(bd$lo, rev(bd$hi)), col = "grey85", border = NA)
      pts <- keep(points)
      points(pts$x, pts$p, col = palette[[colour]], pch = 19, cex = cex_of(pts$trials))
      cur <- keep(curve)
      lines(cur$x, cur$psi, col = palette[[colour]])
      mk <- keep(marks)
      if (!is.null(mk) && nrow(mk) > 0)
        points(mk$est, mk$y, col = palette[[colour]],
               pch = if (is.null(kinds)) 18 else kinds$pch[mk$kind])
      bk <- keep(bars)
      if (!is.null(bk) && nrow(bk) > 0)
        arrows(bk$lo, bk$y, bk$hi, bk$y, col = palette[[colour]], lwd = 2, angle = 90,
               code = 3, length = 0.04)
    }
    if (length(colours) > 1)
      legend("bottomright", legend = colours, col = palette, lty = 1, pch = 19,
             title = colour_title, bty = "n")
    if (length(sizes))
      legend("topleft", legend = format(sizes), pch = 19, col = "grey50",
             pt.cex = cex_of(sizes), title = "trials", bty = "n", y.intersp = 1.4)
    if (!is.null(kinds))
      legend("right", legend = kinds$label, pch = kinds$pch, col = "grey30",
             title = "thresholds", bty = "n")
  }
  invisible(NULL)
}

# The marks and legend entries of the two kinds of threshold ("at F = 0.2, 0.5, 0.8", "at
# psi = 0.75"), named by kind; NULL where every threshold is one on F.
threshold_kinds <- function(marks) {
  if (is.null(marks) || !any(marks$kind == "psi")) return(NULL)
  pch <- c(F = 18, psi = 15)
  present <- intersect(names(pch), marks$kind)
  label <- vapply(present, function(k) {
    levels <- sort(unique(marks$cut[marks$kind == k]))
    paste0("at ", k, " = ", paste(sprintf("%g", levels), collapse = ", "))
  }, "")
  list(pch = pch[present], label = setNames(label, present))
}

# The blocks of a fit as proportions, when its data say the layout: a data frame, or a
# matrix with matrix_format XRN or XRW.
fit_points <- function(fit) {
  m <- fit$job$data
  format <- fit$job$format
  if (is.null(m) || is.null(format) || !format %in% c("XRN", "XRW"))
    return(data.frame(x = numeric(), p = numeric(), trials = numeric()))
  trials <- if (format == "XRN") m[, 3] else m[, 2] + m[, 3]
  data.frame(x = m[, 1], p = m[, 2] / trials, trials = trials)
}

# The marginal posterior of every free parameter, one panel each, with the median and the
# credible limits marked. Returns the marginals it drew.
plot_posterior <- function(fit) {
  post <- fit$posterior
  if (is.null(post)) stop("this fit has no grid posterior: ask for one with posterior = \"grid\"",
                          call. = FALSE)
  shown <- param_names[!is.na(post$grid["points", ])]
  old <- par(mfrow = c(1, max(1, length(shown))))
  on.exit(par(old))
  drawn <- list()
  for (name in shown) {
    keep <- is.finite(post$marginals[, name])
    nodes <- post$marginals[keep, name]
    density <- post$marginals[keep, paste0(name, "_density")]
    plot(nodes, density, type = "l", lwd = 2, col = "steelblue", xlab = name,
         ylab = "posterior density", ylim = c(0, max(density)),
         log = if (post$grid["log", name] == 1) "x" else "")
    abline(v = fit$params$post["median", name], col = "firebrick", lwd = 1.5)
    abline(v = fit$params$post[-(1:3), name], col = "firebrick", lty = 2)
    drawn[[name]] <- data.frame(x = nodes, density = density)
  }
  invisible(drawn)
}

# The goodness of fit in three panels: each block's deviance residual against x and against
# the fitted psi, and the simulated deviances with the observed D marked. Returns what it drew.
plot_gof <- function(fit, points, labels, logx) {
  psi <- curve_values(fit$job$prefs, fit$est[1, ], points$x)
  residuals <- .Call(C_kelvora_deviance_residuals, points$p * points$trials, points$trials, psi)
  observed <- fit$stats[1, ]
  simulated <- if (is.null(fit$simstats)) numeric() else fit$simstats[, "D"]
  simulated <- simulated[is.finite(simulated)]
  old <- par(mfrow = c(1, 3))
  on.exit(par(old))
  cex <- 1.8 * sqrt(points$trials / max(points$trials))
  plot(points$x, residuals, pch = 19, cex = cex, xlab = labels[1], ylab = "deviance residual",
       log = if (logx) "x" else "",
       main = sprintf("D = %.3g; r_kd = %.3g (against block order)", observed[["D"]],
                      observed[["r_kd"]]), cex.main = 0.9)
  abline(h = 0, col = "grey60")
  plot(psi, residuals, pch = 19, cex = cex, xlab = "predicted psi", ylab = "deviance residual",
       main = sprintf("r_pd = %.3g", observed[["r_pd"]]), cex.main = 0.9)
  abline(h = 0, col = "grey60")
  if (length(simulated)) {
    hist(simulated, breaks = 40, col = "grey80", border = "white", xlab = "deviance D",
         ylab = "simulations", main = sprintf("%d simulations", length(simulated)),
         xlim = range(c(simulated, observed[["D"]])), cex.main = 0.9)
  } else {
    plot(NA, xlim = c(0, max(1, 2 * observed[["D"]])), ylim = c(0, 1), xlab = "deviance D",
         ylab = "", main = "no simulations (runs = 0)", cex.main = 0.9)
  }
  abline(v = observed[["D"]], col = "firebrick", lwd = 2)
  legend("topright", legend = sprintf("observed D = %.3g", observed[["D"]]), col = "firebrick",
         lwd = 2, bty = "n")
  invisible(list(x = points$x, psi = psi, residuals = residuals, D = observed[["D"]],
                 simulated = simulated))
}

#' @rdname kelvora_fit
#' @param type \code{"fit"}: the data, the curve and the thresholds (with the credible band
#'   of the curve when the fit has a grid posterior); \code{"gof"}: the goodness of fit;
#'   \code{"posterior"}: the marginal posterior of every free parameter
#'   (\code{posterior = "grid"}), with its median and credible limits.
#' @param xlab,ylab axis labels in place of those the data give.
#' @param logx \code{TRUE}: a log-scaled x axis (every stimulus level must be above 0).
#' @param marker_scale a factor on the markers' areas, which are proportional to the
#'   blocks' trials on one scale for every panel.
plot.kelvora_fit <- function(x, type = c("fit", "gof", "posterior"), xlab = NULL, ylab = NULL,
                             logx = FALSE, marker_scale = 1, ...) {
  type <- match.arg(type)
  if (type == "posterior") return(plot_posterior(x))
  if (is.null(x$est) || nrow(x$est) == 0) stop("this fit has no estimate to draw", call. = FALSE)
  points <- fit_points(x)
  if (nrow(points) == 0)
    stop("this fit has no blocks to draw: give the data as a data frame or a matrix with ",
         "matrix_format XRN or XRW", call. = FALSE)
  check_logx(points$x, logx)
  labels <- axis_labels(x$job$x_name, x$job$correct_name, x$n_intervals, xlab, ylab)
  if (type == "gof") return(plot_gof(x, points, labels, logx))
  thresholds <- if (is.null(x$tables)) data.frame(cut = numeric(), est = numeric())
                else x$tables$thresholds
  parts <- list(group_figure(x$job$prefs, x$est[1, ], points, thresholds, "fit", logx,
                             x$tables$psi_thresholds))
  if (!is.null(x$posterior)) {
    b <- x$posterior$band
    parts[[1]]$band <- data.frame(group = "fit", x = b[, "x"], lo = b[, 3], hi = b[, ncol(b)])
  }
  draw_figure(parts, data.frame(group = "fit", panel = "fit", colour = "fit"), NULL,
              sprintf("%s fit", x$shape), labels, logx, marker_scale)
}

#' @rdname kelvora_study
#' @order 3
#' @param colour the grouping column whose values the curves are coloured by; the other
#'   grouping columns make the panels.
#' @param xlab,ylab,logx,marker_scale as for \code{plot} of a \code{\link{kelvora_fit}}.
plot.kelvora_study <- function(x, colour = utils::tail(x$by, 1), xlab = NULL, ylab = NULL,
                               logx = FALSE, marker_scale = 1, ...) {
  by <- x$by
  if (length(colour) && !colour %in% by)
    stop("colour must be one of the grouping columns: ", paste(by, collapse = ", "),
         call. = FALSE)
  check_logx(x$blocks$x, logx)
  key_of <- function(t) {
    if (length(by) == 0) return(rep("all", nrow(t)))
    do.call(paste, c(unname(as.list(t[by])), sep = "/"))
  }
  fits <- x$fits
  fits$key <- key_of(fits)
  ok <- which(fits$status == "ok")
  if (length(ok) == 0) stop("no group of this study could be fitted", call. = FALSE)
  panel_cols <- setdiff(by, colour)
  panel_of <- data.frame(
    group = fits$key[ok],
    panel = if (length(panel_cols)) do.call(paste, c(unname(as.list(fits[ok, panel_cols, drop = FALSE])), sep = "/")) else "all",
    colour = if (length(colour)) fits[[colour]][ok] else "all")
  blocks <- x$blocks
  blocks$key <- key_of(blocks)
  params <- x$params
  params$key <- key_of(params)
  thresholds <- x$thresholds
  thresholds$key <- key_of(thresholds)
  psi_thresholds <- x$psi_thresholds
  if (!is.null(psi_thresholds)) psi_thresholds$key <- key_of(psi_thresholds)
  parts <- lapply(ok, function(g) {
    key <- fits$key[g]
    b <- blocks[blocks$key == key, , drop = FALSE]
    est <- params$est[params$key == key][match(param_names, params$param[params$key == key])]
    group_figure(x$prefs[g], est,
                 data.frame(x = b$x, p = b$correct / b$trials, trials = b$trials),
                 thresholds[thresholds$key == key, , drop = FALSE], key, logx,
                 if (!is.null(psi_thresholds))
                   psi_thresholds[psi_thresholds$key == key, , drop = FALSE])
  })
  labels <- axis_labels(x$x, x$correct, x$n_intervals, xlab, ylab)
  # A joint study names the parameters its conditions share (the same in every unit).
  title <- "kelvora study"
  if (length(x$conditions)) {
    first <- params[params$key == fits$key[ok[1]], , drop = FALSE]
    joint <- first[first$joint %in% c("shared", "modelled"), , drop = FALSE]
    if (nrow(joint))
      title <- paste0(title, ": ", paste(joint$param, joint$joint, collapse = ", "),
                      " across the ", paste(x$conditions, collapse = "/"), " conditions")
  }
  draw_figure(parts, panel_of, if (length(colour)) colour else NULL, title, labels,
              logx, marker_scale)
}
