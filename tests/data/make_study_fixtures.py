#!/usr/bin/env python3
"""Writes the study fixtures: trials drawn from known psychometric functions.

study_trials.csv: trial level, 3 subjects x 2 conditions x 8 levels x 30 trials of a
two-alternative task (Weibull, gamma 0.5, lambda 0.01; condition B has the higher threshold),
in a shuffled trial order.
study_blocks.csv: block level, 2 tasks x 4 sizes x 6 levels of a four-alternative task
(logistic, gamma 0.25), each block split over two sessions (rows to be pooled).
Run from this folder; the output is fixed by the seeds below.
"""
import csv
import math
import random


def weibull(x, alpha, beta, gamma=0.5, lam=0.01):
    return gamma + (1 - gamma - lam) * (1 - math.exp(-((x / alpha) ** beta)))


def logistic(x, alpha, beta, gamma=0.25, lam=0.01):
    return gamma + (1 - gamma - lam) / (1 + math.exp(-(x - alpha) / beta))


def trials():
    rng = random.Random(20261223)
    rows = []
    levels = [0.5 * (i + 1) for i in range(8)]
    for s, shift in (("s1", 0.0), ("s2", 0.3), ("s3", -0.2)):
        for cond, alpha in (("A", 2.0), ("B", 2.8)):
            for x in levels:
                for _ in range(30):
                    rows.append([s, cond, x, int(rng.random() < weibull(x, alpha + shift, 3.0))])
    rng.shuffle(rows)
    with open("study_trials.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["subject", "condition", "level", "response"])
        w.writerows(rows)


def blocks():
    rng = random.Random(7)
    rows = []
    for task, alpha in (("detect", 1.0), ("identify", 1.6)):
        for size in (1, 2, 4, 8):
            a = alpha / math.sqrt(size)
            for x in (0.1, 0.4, 0.7, 1.0, 1.3, 1.6):
                for session in (1, 2):
                    n = 20
                    k = sum(rng.random() < logistic(x, a, 0.15) for _ in range(n))
                    rows.append([task, size, session, x, k, n])
    with open("study_blocks.csv", "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["task", "size", "session", "contrast", "n_correct", "n_trials"])
        w.writerows(rows)


trials()
blocks()
