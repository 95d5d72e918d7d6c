#!/usr/bin/python3
"""Reference vectors of the parameter classifier, computed independently with
numpy. Run with Debian's numpy: /usr/bin/python3 make_reference.py
Writes fixtures/batch.json and fixtures/correlations.json."""
import json
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def clean(value):
    """JSON-ready copy: numpy types to Python, NaN and infinities to None."""
    if isinstance(value, dict):
        return {k: clean(v) for k, v in value.items()}
    if isinstance(value, (list, tuple, np.ndarray)):
        return [clean(v) for v in value]
    if isinstance(value, (np.integer,)):
        return int(value)
    if isinstance(value, (float, np.floating)):
        return float(value) if np.isfinite(value) else None
    return value


def batch(learn, test, weights, k, limits, types, use_general, offset):
    lo, hi = learn.min(axis=1), learn.max(axis=1)
    span = (hi - lo)[:, None]
    ln = (learn - lo[:, None]) / span
    tn = (test - lo[:, None]) / span
    avg = ln.mean(axis=1)
    w = np.asarray(weights, dtype=float)[:, None]
    dist_l = np.sqrt((w * (ln - avg[:, None]) ** 2).sum(axis=0))
    dist_avg = dist_l.mean()
    class_limit = k * dist_avg
    dist_t = np.sqrt((w * (tn - avg[:, None]) ** 2).sum(axis=0))
    # Nearest training sample on normalised values; argmin takes the lowest
    # index on ties.
    sq = (w[:, :, None] * (tn[:, :, None] - ln[:, None, :]) ** 2).sum(axis=0)
    nearest = sq.argmin(axis=1)
    refs = learn[:, nearest]
    with np.errstate(divide="ignore", invalid="ignore"):
        pct = np.abs((test - refs) / refs) * 100
    pct = np.where(refs == 0, np.where(test == 0, 0.0, np.inf), pct)
    dev = np.where(np.array([t == "absolute" for t in types])[:, None], np.abs(test - refs), pct)
    psig = (dev > np.asarray(limits)[:, None]).astype(int)
    gsig = ((dist_t >= class_limit) & use_general).astype(int)
    details = [{"sample_index": offset + i, "distance": dist_t[i], "general_signal": gsig[i]}
               for i in range(test.shape[1]) if gsig[i] or psig[:, i].any()]
    maxdev = [m if np.isfinite(m) else None for m in np.maximum(dev.max(axis=1), 0)]
    return {
        "model": {"min_max": [{"min": a, "max": b} for a, b in zip(lo, hi)],
                  "normalized": ln, "averages": avg, "dist": dist_l, "dist_avg": dist_avg},
        "nearest": nearest,
        "result": {
            "sample_count": test.shape[1], "class_limit": class_limit, "distances": dist_t,
            "general_signals": gsig, "parameter_references": refs, "parameter_deviations": dev,
            "parameter_signals": psig, "general_anomaly_count": int(gsig.sum()),
            "anomaly_details": details, "parameter_anomaly_counts": psig.sum(axis=1),
            "parameter_max_deviations": maxdev},
    }


def pearson(x, y):
    if len(x) < 2 or not (np.isfinite(x).all() and np.isfinite(y).all()):
        return np.nan
    dx, dy = x - x.mean(), y - y.mean()
    d = np.sqrt((dx * dx).sum() * (dy * dy).sum())
    return float(np.clip((dx * dy).sum() / d, -1, 1)) if d > 0 and np.isfinite(d) else np.nan


def rank(values, first):
    key = [abs(v) if np.isfinite(v) else -1.0 for v in values]
    return sorted(range(len(values)), key=lambda i: (i != first, -key[i], i))


def correlations(values, res, rows, ref, most_corr, size, step):
    dists = np.asarray(res["distances"])
    devs = np.asarray(res["parameter_deviations"])
    gsig = res["general_signals"]
    starts = []
    begin = 0
    for k in range(1, len(rows) + 1):
        if k == len(rows) or rows[k] != rows[k - 1] + 1:
            starts += list(range(begin, k - size + 1, step))
            begin = k
    n = values.shape[0]
    win = lambda a, b: [[pearson(a[p][s:s + size], b[p][s:s + size]) for s in starts] for p in range(n)]
    wd = win(values, [dists] * n)
    ws = win(values, [values[ref]] * n)
    wv = win(devs, [dists] * n)

    def counter(s):
        c = 0
        for g in gsig[s:s + size]:
            c = c + 1 if g == 1 else max(0, c - 1)
        return c

    def means(table):
        out = []
        for row in table:
            fin = [v for v in row if np.isfinite(v)]
            out.append(np.mean(fin) if fin else np.nan)
        return out

    pd = [pearson(values[p], dists) for p in range(n)]
    sp = [pearson(values[p], values[ref]) for p in range(n)]
    dd = [pearson(devs[p], dists) for p in range(n)]
    top_sel = [{"parameter_index": i, "value": sp[i]} for i in rank(sp, ref)[1:1 + most_corr]]
    top_dist = [{"parameter_index": i, "value": pd[i]} for i in rank(pd, -1)[:most_corr]]
    return {
        "param1_forPCC": ref + 1, "most_corr": most_corr, "window_size": size, "step": step,
        "parameter_distance": pd, "selected_parameter": sp, "deviation_distance": dd,
        "window_rows": [rows[s] for s in starts], "window_starts": starts,
        "window_parameter_distance": wd, "window_selected_parameter": ws,
        "window_deviation_distance": wv, "window_general_signals": [counter(s) for s in starts],
        "mean_window_parameter_distance": means(wd), "mean_window_selected_parameter": means(ws),
        "mean_window_deviation_distance": means(wv), "top_selected": top_sel, "top_distance": top_dist,
    }


def main():
    rng = np.random.default_rng(20261219)
    out = os.path.join(HERE, "fixtures")
    os.makedirs(out, exist_ok=True)

    # Four parameters, one of weight 0; test values partly outside the
    # training range; mixed limit types.
    learn = rng.normal([[10.0], [0.5], [-3.0], [200.0]], [[2.0], [0.1], [1.0], [15.0]], (4, 40))
    test = rng.normal([[10.5], [0.55], [-3.0], [205.0]], [[3.0], [0.15], [1.5], [25.0]], (4, 15))
    options = {"weights": [1.0, 0.5, 0.0, 0.8], "class_limit_coef": 1.3,
               "deviation_limits": [10.0, 0.05, 30.0, 12.0],
               "deviation_limit_types": ["percent", "absolute", "percent", "absolute"]}
    ref = batch(learn, test, options["weights"], 1.3, options["deviation_limits"],
                options["deviation_limit_types"], True, 7)
    with open(os.path.join(out, "batch.json"), "w") as f:
        json.dump(clean({"learn": learn, "test": test, "options": options, "offset": 7, **ref}), f)

    # Three parameters over source rows 0..99 and 200..299; parameter 2 holds
    # a constant stretch, so some windows have no finite coefficient.
    learn = rng.normal([[1.0], [5.0], [0.5]], [[0.3], [1.0], [0.2]], (3, 60))
    values = rng.normal([[1.1], [5.2], [0.5]], [[0.4], [1.3], [0.25]], (3, 200))
    values[1] += 0.8 * values[0]
    values[2, 20:110] = 0.5
    rows = list(range(100)) + list(range(200, 300))
    options = {"weights": [1.0, 0.7, 0.4], "class_limit_coef": 1.15, "deviation_limits": [25.0, 25.0, 25.0],
               "param1_forPCC": 2, "window_size": 50, "step": 3}
    res = batch(learn, values, options["weights"], 1.15, options["deviation_limits"], ["percent"] * 3, True, 0)
    res["result"] = clean(res["result"])
    cor = correlations(values, res["result"], rows, 1, 2, 50, 3)
    with open(os.path.join(out, "correlations.json"), "w") as f:
        json.dump(clean({"learn": learn, "values": values, "rows": rows, "options": options,
                         "result": res["result"], "correlations": cor}), f)


if __name__ == "__main__":
    main()
