#!/usr/bin/env python3
"""Stems the corpus text on a Dask LocalCluster of 1, 2, 4 and 8 worker processes, one thread
each, in 16 pieces, and prints the speed-up over one worker, the per-core throughput, the
memory of a worker and the scheduler's cost per task: the figures docs/scale.md works from.

    bench/dask_scaling.py [--text ../corpus/text.txt] [--runs 5] [--svg docs/dask-scaling.svg]

Each piece is a run of whole lines of the text. A task reads its piece from the file as bytes,
stems it with the stemkit package (stem_text on bytes, as `stemkit --text` does, through the
package's own Stemmer, which each worker process keeps, with its stem cache, from one task to
the next) and writes the result to a new file, as a job over a corpus reads from and writes
to storage: each run writes into a folder of its own, and the folder of the run before is
removed outside the time (overwriting it would add the truncation of a file that a job never
rewrites). The results of every cluster must be those of one worker, piece by piece (their
SHA-256, taken after each run and outside its time), and joined they must be
`stemkit --text` on the whole text when --program names the program.

Where the time goes is printed beside the speed-ups: a task's read, stem and write, each
worker's time between its tasks, and a run's fixed cost (from the submission to the first
task's start, and from the last task's end to the results in hand), all on the machine's one
monotonic clock.

The clusters are all started first; each run then times the 16 pieces on each cluster in
turn (1, 2, 4, 8 workers, then again), so that each speed-up is the median of ratios of runs
made side by side. Run it with the virtual environment python/run-tests builds
(build/python/venv/bin/python), where the package and Debian's dask and distributed are.
"""
import argparse
import hashlib
import logging
import multiprocessing
import os
import resource
import shutil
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
    """One task: the piece read, stemmed and written. Returns its sizes and when each step
    ended on the machine's monotonic clock (perf_counter), which every process shares."""
    started = time.perf_counter()
    with open(path, "rb") as text:
        text.seek(begin)
        data = text.read(end - begin)
    read = time.perf_counter()
    stemmed = stemkit.stem_text(data)
    stemmed_at = time.perf_counter()
    with open(out_path, "wb") as out:
        out.write(stemmed)
    sizes = len(data), len(stemmed)
    del data, stemmed  # released inside the task's time
    return {"read": sizes[0], "written": sizes[1], "pid": os.getpid(), "started": started,
            "read_at": read, "stemmed_at": stemmed_at, "ended": time.perf_counter()}


def piece_path(out_dir, i):
    return os.path.join(out_dir, f"piece-{i:02d}")


def digests(out_dir):
    """The SHA-256 of each piece's result, worked out after a run, outside its time."""
    def digest(i):
        with open(piece_path(out_dir, i), "rb") as piece:
            return hashlib.sha256(piece.read()).hexdigest()
    return [digest(i) for i in range(PIECES)]


def stem_piece_args(args):
    return stem_piece(*args)


def run_plain(pool, path, bounds, out_dir):
    """The same pieces on a pool of plain processes: what the machine allows without Dask."""
    started = time.perf_counter()
    results = pool.map(stem_piece_args, [(path, begin, end, piece_path(out_dir, i))
                                         for i, (begin, end) in enumerate(bounds)], chunksize=1)
    return time.perf_counter() - started, results


def nothing(k):
    return k


def peak_rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def rss_mib():
    with open("/proc/self/statm", encoding="ascii") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def run_once(client, path, bounds, out_dir):
    """The 16 pieces through the cluster. client.map sends them to the scheduler in one
    message; submitting them one by one would send the first at once and the rest up to
    10 ms later (the client batches what it sends), so most workers would start late."""
    started = time.perf_counter()
    futures = client.map(stem_piece, [path] * len(bounds), [begin for begin, _ in bounds],
                         [end for _, end in bounds],
                         [piece_path(out_dir, i) for i in range(len(bounds))], pure=False)
    results = client.gather(futures)
    ended = time.perf_counter()
    return ended - started, results, (started, ended)


def where_the_time_goes(results, started, ended):
    """A run's time taken apart: each task's read, stem and write; the gaps on a worker between
    one task's end and its next task's start; the time from the submission until every worker
    has begun its first task and from the last task's end to the results in hand; and the
    time the busiest worker spent in its tasks."""
    by_worker = {}
    for r in sorted(results, key=lambda r: r["started"]):
        by_worker.setdefault(r["pid"], []).append(r)
    gaps = [b["started"] - a["ended"] for tasks in by_worker.values()
            for a, b in zip(tasks, tasks[1:])]
    return {
        "read": [r["read_at"] - r["started"] for r in results],
        "stem": [r["stemmed_at"] - r["read_at"] for r in results],
        "write": [r["ended"] - r["stemmed_at"] for r in results],
        "task": [r["ended"] - r["started"] for r in results],
        "gap": gaps,
        "all_started": [max(tasks[0]["started"] for tasks in by_worker.values()) - started],
        "from_last": [ended - max(r["ended"] for r in results)],
        "busiest": [max(sum(r["ended"] - r["started"] for r in tasks)
                        for tasks in by_worker.values())],
        "most_tasks": [max(len(tasks) for tasks in by_worker.values())],
    }


def scheduler_cost(workers, tasks=2000):
    """Seconds a task of no work takes through the scheduler, over `tasks` of them, on a
    cluster of its own that hands every task out at once (worker-saturation inf): under
    queuing each worker would wait for a round trip per task, which is not the scheduler's
    cost."""
    with dask.config.set({"distributed.scheduler.worker-saturation": float("inf")}):
        with start_cluster(workers) as cluster, Client(cluster) as client:
            client.gather(client.map(nothing, range(100), pure=False))  # connections made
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


def start_cluster(workers):
    """A LocalCluster of `workers` one-thread worker processes on this machine's loopback
    address. The scheduler's HTTP server (which it always starts) takes a free port there
    instead of 8787, since the four clusters run at once, and serves no dashboard. Only
    critical logs are shown: a worker whose heartbeat finds its scheduler closing logs an
    error with a traceback, and any error in a task reaches the client anyway."""
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address="127.0.0.1:0",
                        scheduler_kwargs={"dashboard": False}, silence_logs=logging.CRITICAL)


class RunFolders:
    """A new folder for each run's results, in which every piece is a new file. The folder of
    the run before is removed first, before the run's time starts; the last one stays."""

    def __init__(self, root):
        self.root, self.last, self.made = root, None, 0

    def next(self):
        if self.last is not None:
            shutil.rmtree(self.last)
        self.made += 1
        self.last = os.path.join(self.root, f"run-{self.made:03d}")
        os.mkdir(self.last)
        return self.last


BREAKDOWN = (("read", "read"), ("stem", "stem"), ("write", "write"), ("task", "task"),
             ("gap", "gap"), ("all_started", "all begun"), ("from_last", "from last"),
             ("busiest", "busiest"))


def print_breakdown(rows):
    print("where the time goes, ms (medians over the runs): a task's read, stem, write and "
          "whole; the gap on a worker between its tasks; from the submission until every "
          "worker has begun its first task; from the last task's end to the results in hand; the busiest "
          "worker's time in its tasks; the run")
    print("               " + "".join(f"{title:>10s}" for _, title in BREAKDOWN) + "       run")
    for label, (parts, runs) in rows.items():
        cells = "".join(f"{statistics.median(parts[key]) * 1e3:10.1f}" if parts[key] else
                        f"{'-':>10s}" for key, _ in BREAKDOWN)
        print(f"{label:15s}{cells}{statistics.median(runs) * 1e3:10.1f}")


def add_parts(into, parts):
    for key, values in parts.items():
        into.setdefault(key, []).extend(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--text", default="../corpus/text.txt")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", help="the stemkit program, to check the whole result")
    parser.add_argument("--svg", help="write the speed-up curve here")
    parser.add_argument("--worker-saturation", type=float,
                        help="tasks the scheduler gives a worker thread at once, rounded up "
                        "(default: Dask's own, 1.1, so a one-thread worker holds its next piece "
                        "while it stems one; inf gives each worker its share at once)")
    args = parser.parse_args()
    if args.worker_saturation is not None:
        dask.config.set({"distributed.scheduler.worker-saturation": args.worker_saturation})
    saturation = dask.config.get("distributed.scheduler.worker-saturation")
    if not os.path.isfile(args.text):
        sys.exit(f"dask_scaling: {args.text}: no such file (see bench/stemkit_vs_baseline.sh)")

    bounds = piece_bounds(args.text, PIECES)
    size = os.path.getsize(args.text)
    most = max(WORKER_COUNTS)
    print(f"text: {args.text}, {size} bytes in {PIECES} pieces of about {size // PIECES} bytes")
    print(f"load average at the start: {os.getloadavg()[0]:.1f}")
    print(f"machine: {os.cpu_count()} processors; stemkit {stemkit.__version__}; dask "
          f"{dask.__version__}, worker-saturation {saturation}")

    clusters, clients, pools = {}, {}, {}
    try:
        for n in (1, most):
            pools[n] = multiprocessing.get_context("spawn").Pool(n)
        for n in WORKER_COUNTS:
            clusters[n] = start_cluster(n)
            clients[n] = Client(clusters[n])
            clients[n].run(lambda: __import__("stemkit").stem_text("warm"))
        idle = clients[most].run(rss_mib)
        with tempfile.TemporaryDirectory(prefix="stemkit-dask-") as out_root:
            folders = RunFolders(out_root)
            times = {n: [] for n in WORKER_COUNTS}
            plain_times = {n: [] for n in pools}
            parts = {n: {} for n in WORKER_COUNTS}
            plain_parts = {n: {} for n in pools}
            reference = None
            for run in range(args.runs + 1):  # the first run warms the page cache, not counted
                for n in WORKER_COUNTS:
                    out_dir = folders.next()
                    seconds, results, (started, ended) = run_once(clients[n], args.text, bounds,
                                                                  out_dir)
                    pieces_digests = digests(out_dir)
                    if reference is None:
                        reference = pieces_digests
                        written = sum(r["written"] for r in results)
                        read = sum(r["read"] for r in results)
                    elif pieces_digests != reference:
                        sys.exit(f"dask_scaling: the results of {n} workers differ from one's")
                    if run > 0:
                        times[n].append(seconds)
                        add_parts(parts[n], where_the_time_goes(results, started, ended))
                for n, pool in pools.items():
                    out_dir = folders.next()
                    started = time.perf_counter()
                    seconds, results = run_plain(pool, args.text, bounds, out_dir)
                    if digests(out_dir) != reference:
                        sys.exit(f"dask_scaling: the results of {n} plain processes differ")
                    if run > 0:
                        plain_times[n].append(seconds)
                        add_parts(plain_parts[n],
                                  where_the_time_goes(results, started, started + seconds))
            if args.program:
                whole = subprocess.run([args.program, "--text", "-j", "1", args.text],
                                       check=True, capture_output=True).stdout
                pieces = b"".join(open(piece_path(folders.last, i), "rb").read()
                                  for i in range(PIECES))
                if whole != pieces:
                    sys.exit("dask_scaling: the pieces differ from stemkit --text on the whole")
                print("the 16 pieces' results, joined, are stemkit --text on the whole text")
        print(f"results: identical for {', '.join(map(str, WORKER_COUNTS))} workers "
              f"(per-piece SHA-256); read {read} bytes, wrote {written} bytes")
        print()
        print("workers  median s   runs (s)                          speed-up (median of "
              "paired ratios)")
        speedups = []
        for n in WORKER_COUNTS:
            ratio = statistics.median(a / b for a, b in zip(times[1], times[n]))
            speedups.append((n, ratio))
            runs = " ".join(f"{t:.3f}" for t in times[n])
            print(f"{n:7d}  {statistics.median(times[n]):8.3f}   {runs:32s}  x{ratio:.2f}")
        plain_ratio = statistics.median(a / b for a, b in zip(plain_times[1], plain_times[most]))
        plain_runs = " | ".join(" ".join(f"{t:.3f}" for t in plain_times[n]) for n in pools)
        print(f"plain processes (multiprocessing, no Dask), in the same rounds: 1 in "
              f"{statistics.median(plain_times[1]):.3f} s, {most} in "
              f"{statistics.median(plain_times[most]):.3f} s: x{plain_ratio:.2f}, the machine's "
              f"own limit for these pieces (runs: {plain_runs})")
        print()
        rows = {f"{n} worker{'s' if n > 1 else ''}": (parts[n], times[n]) for n in WORKER_COUNTS}
        rows.update({f"{n} plain": (plain_parts[n], plain_times[n]) for n in pools})
        print_breakdown(rows)
        print("pieces on the worker with the most, run by run: " + "; ".join(
            f"{n}: {' '.join(str(k) for k in parts[n]['most_tasks'])}" for n in WORKER_COUNTS))
        per_task = statistics.median(parts[1]["task"])
        piece = size / PIECES
        print()
        print(f"one task (one worker, one core): median {per_task:.3f} s for {piece / 1e6:.1f} MB: "
              f"{piece / per_task / 1e6:.1f} MB/s read, stemmed and written")
        print(f"throughput at {most} workers: {size / statistics.median(times[most]) / 1e6:.1f} MB/s")
        peaks = clients[most].run(peak_rss_mib)
        print(f"peak memory of a worker process: {max(peaks.values()):.0f} MiB "
              f"(median {statistics.median(peaks.values()):.0f} MiB over {len(peaks)}); "
              f"{statistics.median(idle.values()):.0f} MiB before its first piece")
        print(f"scheduler cost of a task of no work, {most} workers: "
              f"{scheduler_cost(most) * 1e3:.3f} ms")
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
