# Figures of fits and studies: the data as proportions correct, the fitted curves and the
# thresholds with their confidence limits. Every value drawn comes from the engine (the
# fitted psi through the study runner's curve function, the limits from the tidy tables);
# ggplot2 draws when it is installed, base graphics otherwise.

curve_values <- function(prefs, est, x) {
  .Call(C_kelvora_curve, prefs, as.double(est), as.double(x))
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

# The pieces of one figure for one group: points, a curve over the range of x, and the
# threshold marks at the height of the curve.
group_figure <- function(prefs, est, points, thresholds, label) {
  span <- range(c(points$x, outer_limits(thresholds)$lo, outer_limits(thresholds)$hi),
                na.rm = TRUE)
  grid <- seq(span[1], span[2], length.out = 201)
  curve <- data.frame(x = grid, psi = curve_values(prefs, est, grid))
  marks <- cbind(data.frame(cut = thresholds$cut, est = thresholds$est), outer_limits(thresholds))
  marks$y <- curve_values(prefs, est, marks$est)
  parts <- list(points = points, curve = curve, marks = marks)
  lapply(parts, function(p) {
    if (nrow(p) > 0) p$group <- label
    p
  })
}

draw_figure <- function(parts, panel_of, colour_title, title) {
  stack <- function(name) do.call(rbind, lapply(parts, `[[`, name))
  points <- stack("points")
  curve <- stack("curve")
  marks <- stack("marks")
  for (name in c("points", "curve", "marks")) {
    frame <- get(name)
    if (!is.null(frame) && nrow(frame) > 0) {
      frame$panel <- panel_of$panel[match(frame$group, panel_of$group)]
      frame$colour <- panel_of$colour[match(frame$group, panel_of$group)]
    }
    assign(name, frame)
  }
  if (isTRUE(getOption("kelvora.ggplot2", TRUE)) &&
      requireNamespace("ggplot2", quietly = TRUE)) {
    figure <- ggplot2::ggplot() +
      ggplot2::geom_line(data = curve, ggplot2::aes(x, psi, colour = colour)) +
      ggplot2::geom_point(data = points, ggplot2::aes(x, p, colour = colour, size = trials),
                          alpha = 0.6) +
      ggplot2::scale_size_area(max_size = 5) +
      ggplot2::labs(x = "stimulus level", y = "proportion correct", colour = colour_title,
                    size = "trials", title = title)
    if (!is.null(marks) && nrow(marks) > 0) {
      # A limit the engine could not compute (too few runs) leaves the threshold without bar.
      bars <- marks[!is.na(marks$lo) & !is.na(marks$hi) & !is.na(marks$y), , drop = FALSE]
      figure <- figure +
        ggplot2::geom_errorbarh(data = bars, ggplot2::aes(y = y, xmin = lo, xmax = hi,
                                                           colour = colour), height = 0.02) +
        ggplot2::geom_point(data = marks[!is.na(marks$y), , drop = FALSE],
                            ggplot2::aes(est, y, colour = colour), shape = 4,
                            size = 3)
    }
    if (length(unique(panel_of$panel)) > 1) figure <- figure + ggplot2::facet_wrap(~panel)
    if (length(unique(panel_of$colour)) < 2) figure <- figure + ggplot2::guides(colour = "none")
    print(figure)
    return(invisible(figure))
  }
  panels <- unique(panel_of$panel)
  colours <- unique(panel_of$colour)
  palette <- setNames(hcl.colors(max(2, length(colours)), "Dark 3")[seq_along(colours)], colours)
  old <- par(mfrow = grDevices::n2mfrow(length(panels)))
  on.exit(par(old))
  ylim <- range(c(0, 1, points$p), na.rm = TRUE)
  for (panel in panels) {
    here <- function(frame) frame[frame$panel == panel, , drop = FALSE]
    xlim <- range(c(here(points)$x, here(curve)$x), na.rm = TRUE)
    plot(NA, xlim = xlim, ylim = ylim, xlab = "stimulus level", ylab = "proportion correct",
         main = if (length(panels) > 1) panel else title)
    for (colour in colours) {
      keep <- function(frame) {
        frame <- here(frame)
        frame[frame$colour == colour, , drop = FALSE]
      }
      pts <- keep(points)
      points(pts$x, pts$p, col = palette[[colour]], pch = 19, cex = 0.5 + sqrt(pts$trials) / 5)
      cur <- keep(curve)
      lines(cur$x, cur$psi, col = palette[[colour]])
      mk <- keep(marks)
      if (!is.null(mk) && nrow(mk) > 0) {
        segments(mk$lo, mk$y, mk$hi, mk$y, col = palette[[colour]], lwd = 2)
        points(mk$est, mk$y, col = palette[[colour]], pch = 4)
      }
    }
    if (length(colours) > 1)
      legend("bottomright", legend = colours, col = palette, lty = 1, pch = 19,
             title = colour_title, bty = "n")
  }
  invisible(NULL)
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

#' @rdname kelvora_fit
plot.kelvora_fit <- function(x, ...) {
  if (is.null(x$est) || nrow(x$est) == 0) stop("this fit has no estimate to draw", call. = FALSE)
  thresholds <- if (is.null(x$tables)) data.frame(cut = numeric(), est = numeric())
                else x$tables$thresholds
  parts <- list(group_figure(x$job$prefs, x$est[1, ], fit_points(x), thresholds, "fit"))
  draw_figure(parts, data.frame(group = "fit", panel = "fit", colour = "fit"), NULL,
              sprintf("%s fit", x$shape))
}

#' @rdname kelvora_study
#' @order 3
#' @param colour the grouping column whose values the curves are coloured by; the other
#'   grouping columns make the panels.
plot.kelvora_study <- function(x, colour = utils::tail(x$by, 1), ...) {
  by <- x$by
  if (length(colour) && !colour %in% by)
    stop("colour must be one of the grouping columns: ", paste(by, collapse = ", "),
         call. = FALSE)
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
  parts <- lapply(ok, function(g) {
    key <- fits$key[g]
    b <- blocks[blocks$key == key, , drop = FALSE]
    est <- params$est[params$key == key][match(param_names, params$param[params$key == key])]
    group_figure(x$prefs[g], est,
                 data.frame(x = b$x, p = b$correct / b$trials, trials = b$trials),
                 thresholds[thresholds$key == key, , drop = FALSE], key)
  })
  draw_figure(parts, panel_of, if (length(colour)) colour else NULL, "kelvora study")
}
