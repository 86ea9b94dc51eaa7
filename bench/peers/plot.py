#!/usr/bin/env python3
"""Draws the broad-phase comparison's CSV as an SVG plot.

    python3 bench/peers/plot.py build/peers.csv [build/peers.svg]

Reads what bench_broadphase_peers --csv wrote (method, scene, N, static_us, moving_us, pairs, ...;
"# key: value" lines name the machine, the date and the commit) and draws four log-log panels:
time against N for the game's layout and the clumped scene, static pass and moving frame, one
line per method (the floor grids dashed). The SVG goes next to the CSV unless named. Nothing but
the standard library.
"""
import csv
import math
import os
import sys

COLOURS = {
    "orv:UniformGrid": "#1e8449", "orv:SortAndSweep": "#2e86c1", "orv:AabbTree": "#8e44ad",
    "orv:Clustering": "#b9770e", "orv:BruteForce": "#c0392b", "orv:stub-grid": "#1e8449",
    "floor-grid": "#000000", "floor-grid-scalar": "#777777",
    "cpSpaceHash": "#f1948a", "cpBBTree": "#bb8fce", "cpSweep1D": "#85c1e9",
    "btDbvtBroadphase": "#f8c471", "bt32BitAxisSweep3": "#76d7c4", "b2BroadPhase": "#d4ac0d",
}
PANELS = [("game", "static_us", "game's layout, static pass"), ("game", "moving_us", "game's layout, moving frame"),
          ("clumped", "static_us", "clumped, static pass"), ("clumped", "moving_us", "clumped, moving frame")]
TIME_LABELS = ["1 µs", "10 µs", "100 µs", "1 ms", "10 ms", "100 ms", "1 s", "10 s", "100 s"]


def read(path):
    meta, lines = {}, []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                key, _, value = line[1:].partition(":")
                meta[key.strip()] = value.strip()
            elif line.strip():
                lines.append(line)
    rows = []
    for r in csv.DictReader(lines):
        rows.append({"method": r["method"], "scene": r["scene"], "n": int(r["N"]),
                     "static_us": float(r["static_us"]), "moving_us": float(r["moving_us"])})
    return meta, rows


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def svg(meta, rows, path):
    PW, PH, L, T, B, GAP, LEG = 380, 260, 70, 70, 50, 30, 190
    W = L + 2 * PW + GAP + LEG
    H = T + 2 * (PH + B)
    methods = [m for m in COLOURS if any(r["method"] == m for r in rows)]
    methods += sorted({r["method"] for r in rows} - set(methods))
    ns = [r["n"] for r in rows]
    ts = [r[k] for r in rows for k in ("static_us", "moving_us") if r[k] > 0]
    x0, x1 = math.floor(math.log10(min(ns))), math.ceil(math.log10(max(ns)))
    y0, y1 = math.floor(math.log10(min(ts))), math.ceil(math.log10(max(ts)))
    x1, y1 = max(x1, x0 + 1), max(y1, y0 + 1)
    o = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">'
         % (W, H), '<rect width="100%" height="100%" fill="white"/>']
    o.append('<text x="%d" y="20" font-size="15">Broad phases: time against balls N (one thread, log-log)</text>' % L)
    o.append('<text x="%d" y="40">%s</text>' % (L, esc("%s, %s cores · %s · commit %s" % (
        meta.get("cpu", "?"), meta.get("cores", "?"), meta.get("date", "?"), meta.get("commit", "?")))))
    if "ours" in meta:
        note = "ours: " + meta["ours"] + ("; " + meta["note"] if "note" in meta else "")
        o.append('<text x="%d" y="56" fill="#555">%s</text>' % (L, esc(note)))
    for p, (scene, key, title) in enumerate(PANELS):
        ox = L + (p % 2) * (PW + GAP)
        oy = T + (p // 2) * (PH + B)
        px = lambda n: ox + (math.log10(n) - x0) / (x1 - x0) * PW
        py = lambda t: oy + PH - (math.log10(t) - y0) / (y1 - y0) * PH
        for e in range(x0, x1 + 1):
            x = px(10 ** e)
            o.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>' % (x, oy, x, oy + PH))
            o.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>' % (x, oy + PH + 16, f"{10 ** e:,}"))
        for e in range(y0, y1 + 1):
            y = py(10 ** e)
            label = TIME_LABELS[e] if 0 <= e < len(TIME_LABELS) else "1e%d µs" % e
            o.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (ox, y, ox + PW, y))
            if p % 2 == 0:
                o.append('<text x="%d" y="%.1f" text-anchor="end">%s</text>' % (ox - 6, y + 4, label))
        o.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="black"/>' % (ox, oy, PW, PH))
        o.append('<text x="%d" y="%d" text-anchor="middle" font-weight="bold">%s</text>'
                 % (ox + PW // 2, oy - 6, esc(title)))
        for m in methods:
            pts = sorted((r["n"], r[key]) for r in rows if r["method"] == m and r["scene"] == scene and r[key] > 0)
            if not pts:
                continue
            c = COLOURS.get(m, "#333333")
            dash = ' stroke-dasharray="6,4"' if m.startswith("floor") else ""
            width = 2.5 if m.startswith("orv:") else 1.8
            o.append('<polyline fill="none" stroke="%s" stroke-width="%.1f"%s points="%s"/>'
                     % (c, width, dash, " ".join("%.1f,%.1f" % (px(n), py(t)) for n, t in pts)))
            for n, t in pts:
                o.append('<circle cx="%.1f" cy="%.1f" r="2.5" fill="%s"/>' % (px(n), py(t), c))
    lx = L + 2 * PW + GAP + 16
    for i, m in enumerate(methods):
        ly = T + 10 + 20 * i
        c = COLOURS.get(m, "#333333")
        dash = ' stroke-dasharray="6,4"' if m.startswith("floor") else ""
        o.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"%s/>'
                 % (lx, ly, lx + 28, ly, c, dash))
        o.append('<text x="%d" y="%d">%s</text>' % (lx + 34, ly + 4, esc(m)))
    o.append('<text x="%d" y="%d" text-anchor="middle">balls N</text>' % (L + PW + GAP // 2, H - 12))
    o.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(o) + "\n")


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        sys.exit(__doc__)
    meta, rows = read(argv[0])
    if not rows:
        sys.exit("plot.py: no figures in %s" % argv[0])
    out = argv[1] if len(argv) > 1 else os.path.splitext(argv[0])[0] + ".svg"
    svg(meta, rows, out)
    print("plot.py: wrote %s" % out)


if __name__ == "__main__":
    main(sys.argv[1:])
