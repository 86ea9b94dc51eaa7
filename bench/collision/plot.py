#!/usr/bin/env python3
"""Runs the collision benchmark, writes its figures as CSV and draws them as an SVG plot.

    python3 bench/collision/plot.py --out DIR build/bin/bench_collision [extra benchmark flags]
    python3 bench/collision/plot.py --out DIR --csv FILE.csv              # redraw only

Writes DIR/results.csv (mode, n, cpu_us, calls, collisions) and DIR/collision.svg: CPU time of
one pass against N (the grid's, on two threads: wall time), log-log, one line per mode, the
floors (Packed, ReadBalls) dashed. Both name the run: the processor's model, the processors the
run could use, the date (UTC) and the commit of the source tree (with "+changes" when its
tracked files differ from it); the CSV in leading "# " lines. The cmake target
plot_bench_collision writes into the build tree; scripts/publish-bench copies a result into
bench/collision/. Nothing but the standard library.
"""
import csv
import datetime
import html
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = ["BruteForce", "BruteForcePlain", "Clustering", "Grid", "GridAvx2", "PlainGrid", "Packed", "ReadBalls"]
COLOURS = {"BruteForce": "#c0392b", "BruteForcePlain": "#e59866", "Clustering": "#8e44ad", "Grid": "#1e8449", "GridAvx2": "#82e0aa", "PlainGrid": "#b9770e",
           "Packed": "#555555", "ReadBalls": "#2e86c1"}


def run(binary, extra):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    flt = "^(%s)/[0-9]+$" % "|".join(MODES)
    subprocess.run([binary, "--benchmark_filter=" + flt, "--benchmark_out=" + out, "--benchmark_out_format=json"]
                   + extra, check=True)
    with open(out) as f:
        data = json.load(f)
    os.unlink(out)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):  # a kernel this processor cannot run
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        mode, n = name.split("/")[:2]
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
        # The grid's pass runs on two threads: its wall time (the benchmark's CPU time is the
        # calling thread's alone).
        time = b["real_time"] if mode in ("Grid", "GridAvx2") else b["cpu_time"]
        rows[(mode, int(n))] = (time * scale, b.get("Calls", 0), b.get("Collisions", 0))
    return [(m, n, *rows[(m, n)]) for (m, n) in sorted(rows, key=lambda k: (MODES.index(k[0]), k[1]))]


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def commit():
    """The source tree's commit, "+changes" when its tracked files differ; "unknown" outside git."""
    def git(*args):
        return subprocess.run(["git", "-C", os.path.dirname(HERE)] + list(args), capture_output=True, text=True)
    head = git("rev-parse", "--short=12", "HEAD")
    if head.returncode != 0:
        return "unknown"
    changed = git("status", "--porcelain", "--untracked-files=no").stdout.strip()
    return head.stdout.strip() + ("+changes" if changed else "")


def describe_run():
    """The lines that name a run: machine, date and commit."""
    return ["machine: %s, %d processors used (%d in the machine)"
            % (cpu_model(), len(os.sched_getaffinity(0)), os.cpu_count() or 0),
            "date: " + datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "commit: " + commit()]


def write_csv(rows, about, path):
    with open(path, "w", newline="") as f:
        for line in about:
            f.write("# " + line + "\n")
        w = csv.writer(f)
        w.writerow(["mode", "n", "cpu_us", "calls", "collisions"])
        for m, n, t, calls, coll in rows:
            w.writerow([m, n, "%.3f" % t, int(calls), int(coll)])


def read_csv(path):
    """The rows and the lines that name the run."""
    with open(path) as f:
        lines = f.read().splitlines()
    about = [line[2:] for line in lines if line.startswith("# ")]
    rows = [(r["mode"], int(r["n"]), float(r["cpu_us"]), float(r["calls"]), float(r["collisions"]))
            for r in csv.DictReader(line for line in lines if not line.startswith("#"))]
    return rows, about


def svg(rows, about, path):
    W, H, L, R, T, B = 720, 480 + 16 * len(about), 80, 170, 30, 60 + 16 * len(about)
    ns = [r[1] for r in rows]
    ts = [r[2] for r in rows]
    x0, x1 = math.floor(math.log10(min(ns))), math.ceil(math.log10(max(ns)))
    y0, y1 = math.floor(math.log10(min(ts))), math.ceil(math.log10(max(ts)))
    x1, y1 = max(x1, x0 + 1), max(y1, y0 + 1)
    px = lambda n: L + (math.log10(n) - x0) / (x1 - x0) * (W - L - R)
    py = lambda t: H - B - (math.log10(t) - y0) / (y1 - y0) * (H - T - B)
    o = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">'
         % (W, H), '<rect width="100%" height="100%" fill="white"/>']
    for e in range(x0, x1 + 1):
        x = px(10 ** e)
        o.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>' % (x, T, x, H - B))
        o.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>' % (x, H - B + 18, f"{10 ** e:,}"))
    for e in range(y0, y1 + 1):
        y = py(10 ** e)
        label = ["1 µs", "10 µs", "100 µs", "1 ms", "10 ms", "100 ms", "1 s", "10 s"][e] if 0 <= e < 8 else "1e%d µs" % e
        o.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (L, y, W - R, y))
        o.append('<text x="%d" y="%.1f" text-anchor="end">%s</text>' % (L - 6, y + 4, label))
    o.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="black"/>' % (L, T, W - L - R, H - T - B))
    o.append('<text x="%d" y="%d" text-anchor="middle">balls N</text>' % ((L + W - R) // 2, H - B + 40))
    for i, line in enumerate(about):
        o.append('<text x="%d" y="%d" font-size="11" fill="#444">%s</text>'
                 % (L, H - B + 60 + 16 * i, html.escape(line)))
    o.append('<text transform="translate(18,%d) rotate(-90)" text-anchor="middle">CPU time per pass</text>'
             % ((T + H - B) // 2))
    for i, mode in enumerate(m for m in MODES if any(r[0] == m for r in rows)):
        pts = sorted((r[1], r[2]) for r in rows if r[0] == mode)
        dash = ' stroke-dasharray="6,4"' if mode in ("Packed", "ReadBalls") else ""
        c = COLOURS[mode]
        o.append('<polyline fill="none" stroke="%s" stroke-width="2"%s points="%s"/>'
                 % (c, dash, " ".join("%.1f,%.1f" % (px(n), py(t)) for n, t in pts)))
        for n, t in pts:
            o.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(n), py(t), c))
        ly = T + 14 + 20 * i
        o.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"%s/>'
                 % (W - R + 12, ly, W - R + 40, ly, c, dash))
        name = mode + (" (floor)" if mode in ("Packed", "ReadBalls") else "")
        o.append('<text x="%d" y="%d">%s</text>' % (W - R + 46, ly + 4, name))
    o.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(o) + "\n")


def main(argv):
    if len(argv) < 3 or argv[0] != "--out":
        sys.exit(__doc__)
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    if argv[2] == "--csv" and len(argv) == 4:
        rows, about = read_csv(argv[3])
    else:
        about = describe_run()
        rows = run(argv[2], argv[3:])
        write_csv(rows, about, os.path.join(out, "results.csv"))
    svg(rows, about, os.path.join(out, "collision.svg"))
    for line in about:
        print(line)
    for m, n, t, calls, coll in rows:
        print("%-11s %7d %12.1f us  calls %12d  collisions %8d" % (m, n, t, calls, coll))
    print("wrote " + " and ".join(os.path.join(out, f) for f in ("results.csv", "collision.svg")
                                  if f.endswith(".svg") or argv[2] != "--csv"))


if __name__ == "__main__":
    main(sys.argv[1:])
