#!/usr/bin/env python3
"""Stems the corpus text on a Dask LocalCluster of 1, 2, 4 and 8 worker processes, one thread
each, in 16 pieces, and prints the speed-up over one worker, the per-core throughput, the
memory of a worker and the scheduler's cost per task: the figures docs/scale.md works from.

    bench/dask_scaling.py [--text ../corpus/text.txt] [--runs 5] [--svg docs/dask-scaling.svg]

Each piece is a run of whole lines of the text. A task reads its piece from the file, stems it
with the stemkit package (stem_text, as `stemkit --text` does) and writes the result to a file
of its own, as a job over a corpus reads from and writes to storage. The results of every
cluster must be those of one worker, piece by piece (their SHA-256, taken after each run and
outside its time), and joined they must be `stemkit --text` on the whole text when --program
names the program.

The clusters are all started first; each run then times the 16 pieces on each cluster in
turn (1, 2, 4, 8 workers, then again), so that each speed-up is the median of ratios of runs
made side by side. Run it with the virtual environment python/run-tests builds
(build/python/venv/bin/python), where the package and Debian's dask and distributed are.
"""
import argparse
import hashlib
import multiprocessing
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import dask
from dask.distributed import Client, LocalCluster

import stemkit

WORKER_COUNTS = (1, 2, 4, 8)
PIECES = 16


def piece_bounds(path, pieces):
    """Byte ranges of `pieces` runs of whole lines covering the file."""
    size = os.path.getsize(path)
    bounds = [0]
    with open(path, "rb") as text:
        for k in range(1, pieces):
            text.seek(max(size * k // pieces, bounds[-1]))
            text.readline()  # on to the start of the next line
            bounds.append(min(text.tell(), size))
    bounds.append(size)
    return list(zip(bounds[:-1], bounds[1:]))


def stem_piece(path, begin, end, out_path):
    """One task: the piece read, stemmed and written. Returns what the benchmark checks."""
    started = time.perf_counter()
    with open(path, "rb") as text:
        text.seek(begin)
        data = text.read(end - begin)
    stemmed = stemkit.stem_text(data)
    with open(out_path, "wb") as out:
        out.write(stemmed)
    return {"read": len(data), "written": len(stemmed), "seconds": time.perf_counter() - started}


def digests(out_dir):
    """The SHA-256 of each piece's result, worked out after a run, outside its time."""
    return [hashlib.sha256(open(os.path.join(out_dir, f"piece-{i:02d}"), "rb").read()).hexdigest()
            for i in range(PIECES)]


def stem_piece_args(args):
    return stem_piece(*args)


def run_plain(pool, path, bounds, out_dir):
    """The same pieces on a pool of plain processes: what the machine allows without Dask."""
    started = time.perf_counter()
    pool.map(stem_piece_args, [(path, begin, end, os.path.join(out_dir, f"piece-{i:02d}"))
                               for i, (begin, end) in enumerate(bounds)], chunksize=1)
    return time.perf_counter() - started


def nothing(k):
    return k


def peak_rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def rss_mib():
    with open("/proc/self/statm", encoding="ascii") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def run_once(client, path, bounds, out_dir):
    started = time.perf_counter()
    futures = [
        client.submit(stem_piece, path, begin, end, os.path.join(out_dir, f"piece-{i:02d}"),
                      pure=False)
        for i, (begin, end) in enumerate(bounds)
    ]
    results = client.gather(futures)
    return time.perf_counter() - started, results


def scheduler_cost(client, tasks=2000):
    """Seconds a task of no work takes through the scheduler, over `tasks` of them."""
    started = time.perf_counter()
    client.gather(client.map(nothing, range(tasks), pure=False))
    return (time.perf_counter() - started) / tasks


def write_svg(path, speedups):
    width, height, margin = 420, 300, 45
    most = max(WORKER_COUNTS)
    x = lambda n: margin + (width - 2 * margin) * n / most
    y = lambda s: height - margin - (height - 2 * margin) * s / most
    line = lambda points: " ".join(f"{x(n):.1f},{y(s):.1f}" for n, s in points)
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'font-family="sans-serif" font-size="12">',
        f'<rect width="{width}" height="{height}" fill="white"/>',
        f'<line x1="{x(0)}" y1="{y(0)}" x2="{x(most)}" y2="{y(0)}" stroke="black"/>',
        f'<line x1="{x(0)}" y1="{y(0)}" x2="{x(0)}" y2="{y(most)}" stroke="black"/>',
    ]
    for n in range(0, most + 1, 2):
        parts.append(f'<text x="{x(n):.1f}" y="{y(0) + 16:.1f}" text-anchor="middle">{n}</text>')
        parts.append(f'<text x="{x(0) - 8:.1f}" y="{y(n) + 4:.1f}" text-anchor="end">{n}</text>')
    parts += [
        f'<polyline points="{line([(0, 0), (most, most)])}" fill="none" stroke="#999" '
        'stroke-dasharray="4 3"/>',
        f'<polyline points="{line([(0, 0), (most, 0.75 * most)])}" fill="none" stroke="#c66" '
        'stroke-dasharray="2 3"/>',
        f'<polyline points="{line(speedups)}" fill="none" stroke="#236" stroke-width="2"/>',
    ]
    for n, s in speedups[1:]:
        parts.append(f'<circle cx="{x(n):.1f}" cy="{y(s):.1f}" r="3" fill="#236"/>')
        parts.append(f'<text x="{x(n) + 6:.1f}" y="{y(s) - 6:.1f}">{s:.2f}</text>')
    parts += [
        f'<text x="{width / 2}" y="{height - 8}" text-anchor="middle">worker processes</text>',
        f'<text x="14" y="{height / 2}" transform="rotate(-90 14 {height / 2})" '
        'text-anchor="middle">speed-up over one worker</text>',
        f'<text x="{x(0.3):.1f}" y="{y(most - 0.3):.1f}">dashed: N (grey), 0.75 N (red)</text>',
        "</svg>",
    ]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(parts) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--text", default="../corpus/text.txt")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", help="the stemkit program, to check the whole result")
    parser.add_argument("--svg", help="write the speed-up curve here")
    parser.add_argument("--worker-saturation", type=float, default=float("inf"),
                        help="tasks the scheduler gives a worker thread at once (default: all; "
                        "Dask's own default, 1.1, has each next piece wait for a round trip)")
    args = parser.parse_args()
    dask.config.set({"distributed.scheduler.worker-saturation": args.worker_saturation})
    if not os.path.isfile(args.text):
        sys.exit(f"dask_scaling: {args.text}: no such file (see bench/stemkit_vs_baseline.sh)")

    bounds = piece_bounds(args.text, PIECES)
    size = os.path.getsize(args.text)
    print(f"text: {args.text}, {size} bytes in {PIECES} pieces of about {size // PIECES} bytes")
    print(f"load average at the start: {os.getloadavg()[0]:.1f}")
    print(f"machine: {os.cpu_count()} processors; stemkit {stemkit.__version__}; dask "
          f"{dask.__version__}, worker-saturation {args.worker_saturation}")

    clusters, clients, pools = {}, {}, {}
    try:
        for n in (1, max(WORKER_COUNTS)):
            pools[n] = multiprocessing.get_context("spawn").Pool(n)
        for n in WORKER_COUNTS:
            clusters[n] = LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                                       dashboard_address=None, host="127.0.0.1")
            clients[n] = Client(clusters[n])
            clients[n].run(lambda: __import__("stemkit").stem_text("warm"))
        idle = clients[max(WORKER_COUNTS)].run(rss_mib)
        with tempfile.TemporaryDirectory(prefix="stemkit-dask-") as out_dir:
            times = {n: [] for n in WORKER_COUNTS}
            plain_times = {n: [] for n in pools}
            task_seconds = {n: [] for n in WORKER_COUNTS}
            reference = None
            for run in range(args.runs + 1):  # the first run warms the page cache, not counted
                for n in WORKER_COUNTS:
                    seconds, results = run_once(clients[n], args.text, bounds, out_dir)
                    pieces_digests = digests(out_dir)
                    if reference is None:
                        reference = pieces_digests
                        written = sum(r["written"] for r in results)
                        read = sum(r["read"] for r in results)
                    elif pieces_digests != reference:
                        sys.exit(f"dask_scaling: the results of {n} workers differ from one's")
                    if run > 0:
                        times[n].append(seconds)
                        task_seconds[n] += [r["seconds"] for r in results]
                for n, pool in pools.items():
                    seconds = run_plain(pool, args.text, bounds, out_dir)
                    if digests(out_dir) != reference:
                        sys.exit(f"dask_scaling: the results of {n} plain processes differ")
                    if run > 0:
                        plain_times[n].append(seconds)
            if args.program:
                whole = subprocess.run([args.program, "--text", "-j", "1", args.text],
                                       check=True, capture_output=True).stdout
                pieces = b"".join(open(os.path.join(out_dir, f"piece-{i:02d}"), "rb").read()
                                  for i in range(PIECES))
                if whole != pieces:
                    sys.exit("dask_scaling: the pieces differ from stemkit --text on the whole")
                print("the 16 pieces' results, joined, are stemkit --text on the whole text")
        print(f"results: identical for {', '.join(map(str, WORKER_COUNTS))} workers "
              f"(per-piece SHA-256); read {read} bytes, wrote {written} bytes")
        print()
        print("workers  median s   runs (s)                          speed-up (median of "
              "paired ratios)   a task's median s")
        speedups = []
        for n in WORKER_COUNTS:
            ratio = statistics.median(a / b for a, b in zip(times[1], times[n]))
            speedups.append((n, ratio))
            runs = " ".join(f"{t:.3f}" for t in times[n])
            print(f"{n:7d}  {statistics.median(times[n]):8.3f}   {runs:32s}  x{ratio:<5.2f}"
                  f"                           {statistics.median(task_seconds[n]):.3f}")
        most = max(WORKER_COUNTS)
        plain_ratio = statistics.median(a / b for a, b in zip(plain_times[1], plain_times[most]))
        print(f"plain processes (multiprocessing, no Dask), in the same rounds: 1 in "
              f"{statistics.median(plain_times[1]):.3f} s, {most} in "
              f"{statistics.median(plain_times[most]):.3f} s: x{plain_ratio:.2f}, the machine's "
              "own limit for these pieces")
        per_task = statistics.median(task_seconds[1])
        piece = size / PIECES
        print()
        print(f"one task (one worker, one core): median {per_task:.3f} s for {piece / 1e6:.1f} MB: "
              f"{piece / per_task / 1e6:.1f} MB/s read, stemmed and written")
        print(f"throughput at 8 workers: {size / statistics.median(times[8]) / 1e6:.1f} MB/s")
        peaks = clients[8].run(peak_rss_mib)
        print(f"peak memory of a worker process: {max(peaks.values()):.0f} MiB "
              f"(median {statistics.median(peaks.values()):.0f} MiB over {len(peaks)}); "
              f"{statistics.median(idle.values()):.0f} MiB before its first piece")
        print(f"scheduler cost of a task of no work, 8 workers: "
              f"{scheduler_cost(clients[8]) * 1e3:.3f} ms")
        print(f"load average at the end: {os.getloadavg()[0]:.1f}")
        if args.svg:
            write_svg(args.svg, [(0, 0.0)] + speedups)
            print(f"curve: {args.svg}")
    finally:
        for pool in pools.values():
            pool.terminate()
        for n in WORKER_COUNTS:
            if n in clients:
                clients[n].close()
            if n in clusters:
                clusters[n].close()


if __name__ == "__main__":
    main()
