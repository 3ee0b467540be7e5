#!/usr/bin/env python3
"""Whole-program figures: idle CPU, idle resident memory, CPU and memory under a steady stream.

Lays out a fresh install (as the whole-program tests do), starts the built
program under a private Xvfb against a private MariaDB with its six kinds of
input folders empty, and reads /proc/<pid>/stat and /proc/<pid>/status:

  1. idle: CPU in % of one core over --idle seconds, then VmRSS;
  2. load: files of all six kinds dropped at --rate (default 0.7) of each
     collector's pacing ceiling, CPU % over --load seconds after a warm-up,
     VmRSS, fds and threads every --sample seconds, and the RSS slope.

  bench/program_figures.py [--program build/app/Plovante] [--idle 60] [--load 120]

One command, prints the figures; --json FILE also writes them. The machine's
load average is printed with every figure: the machine may be shared.
Standard library only.
"""
import argparse
import json
import os
import subprocess
import sys
import threading
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
import plovante_install as pi  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")

# Files per second one collector can take at most. A pass takes at most one
# file per input folder, pauses 100 ms after each match and then sleeps its
# pass interval: mining 6 folders / (1000 + 6 x 100) ms, setting 1 1 / (10 + 100),
# setting 2 1 / (1000 + 100), settings 3 and 4 1 / (2000 + 100), production
# information 1 / (5000 + 100).
CEILING = {
    "mining": 6 / 1.6,
    "setting1": 1 / 0.11,
    "setting2": 1 / 1.1,
    "setting3": 1 / 2.1,
    "setting4": 1 / 2.1,
    "productinfo": 1 / 5.1,
}


def cpu_ticks(pid):
    """utime + stime of the whole process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def thread_ticks(pid):
    """{tid: (name, ticks)} of every thread of the process."""
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        result[int(tid)] = (name, int(fields[11]) + int(fields[12]))
    return result


def status(pid):
    """VmRSS, RssAnon, RssFile in MB and Threads of the process."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            values[key] = rest.split()[0] if rest.split() else ""
    mb = {k: int(values.get(k, 0)) / 1024.0 for k in ("VmRSS", "RssAnon", "RssFile", "RssShmem")}
    mb["Threads"] = int(values.get("Threads", 0))
    mb["fds"] = len(os.listdir("/proc/%d/fd" % pid))
    return mb


def load_average():
    return "load %.2f %.2f %.2f" % os.getloadavg()


class CpuWindow:
    """CPU of one process between start() and stop(), in % of one core."""

    def __init__(self, pid):
        self.pid = pid

    def start(self):
        self.t0, self.c0, self.th0 = time.monotonic(), cpu_ticks(self.pid), thread_ticks(self.pid)

    def stop(self):
        t1, c1, th1 = time.monotonic(), cpu_ticks(self.pid), thread_ticks(self.pid)
        seconds = t1 - self.t0
        percent = 100.0 * (c1 - self.c0) / CLK_TCK / seconds
        threads = []
        for tid, (name, ticks) in th1.items():
            before = self.th0.get(tid, (name, 0))[1]
            threads.append((100.0 * (ticks - before) / CLK_TCK / seconds, tid, name))
        threads.sort(reverse=True)
        return percent, seconds, threads


def productinfo_file(n):
    """A production-information file whose first date-time is its own, so its rows are always new."""
    day, rest = divmod(n, 86400)
    stamp = "2026/%02d/%02d_%02d:%02d:%02d" % (1 + day // 28 % 12, 1 + day % 28, rest // 3600, rest // 60 % 60,
                                              rest % 60)
    header = "日時,工具番号,工具使用回数,加工数,加工種別,シリアル,マクロ1,マクロ2\r\n"
    lines = ["%s,%d,%d,%d,1,S%05d,%.1f,%.1f\r\n" % (stamp, t, t, 100 + t, n % 100000, t * 1.5, t * 2.5)
             for t in range(1, 4)]
    return "ProductInfo_%06d.csv" % n, (header + "".join(lines)).encode("cp932")


def data_file(kind, n):
    if kind == "productinfo":
        return productinfo_file(n)
    name, data = pi.sample_file(kind, n)
    return name.replace("_%04d.csv" % n, "_%06d.csv" % n), data


class Stream:
    """Drops files of every kind at a fixed rate each, from one thread, until stopped."""

    def __init__(self, install, rate):
        self.install = install
        self.period = {kind: 1.0 / (CEILING[kind] * rate) for kind in pi.KIND_NAMES}
        self.dropped = {kind: 0 for kind in pi.KIND_NAMES}
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.stop_event.set()
        self.thread.join()

    def _run(self):
        now = time.monotonic()
        due = {kind: now + i * 0.01 for i, kind in enumerate(pi.KIND_NAMES)}
        serial = 0
        while not self.stop_event.is_set():
            kind = min(due, key=due.get)
            wait = due[kind] - time.monotonic()
            if wait > 0 and self.stop_event.wait(wait):
                break
            serial += 1
            name, data = data_file(kind, serial)
            folders = len(self.install.inputs(kind))
            self.install.drop(kind, name, data, self.dropped[kind] % folders)
            self.dropped[kind] += 1
            due[kind] += self.period[kind]


def rows_expected(dropped):
    return sum(n * pi.rows_of_sample(kind) for kind, n in dropped.items())


def print_threads(pid, threads, top=6):
    """The busiest threads; the process's first thread is the window thread (the GTK loop)."""
    for percent, tid, name in threads[:top]:
        if percent >= 0.05:
            role = "window thread" if tid == pid else ""
            print("      thread %-7d %-16s %6.2f %%  %s" % (tid, name, percent, role))


def slope_mb_per_hour(samples):
    """Least-squares slope of VmRSS over time, MB per hour."""
    if len(samples) < 2:
        return 0.0
    xs = [s["t"] for s in samples]
    ys = [s["VmRSS"] for s in samples]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return 3600.0 * sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0


def measure(args, program_path, db, xproc):
    work = args.work
    tables = {kind: base for kind, _, _, base, _, _ in pi.KINDS}
    install = pi.Install(os.path.join(work, "install"), program_path, db, tables, log_enable=1)
    program = pi.Program(install, pi.make_runtime_dir(work), dump=False)
    figures = {"program": program_path}
    try:
        if pi.find_window("^Plovante-x64Edition", 60) is None:
            sys.exit("the program showed no window; see " + program.err_path)
        pid = program.proc.pid
        time.sleep(args.settle)  # the collectors' first passes, the first log flush
        if args.idle > 0:
            print("idle: %d s, six kinds of input folders empty (%s)" % (args.idle, load_average()), flush=True)
            window = CpuWindow(pid)
            xwindow = CpuWindow(xproc) if xproc else None
            window.start()
            if xwindow:
                xwindow.start()
            time.sleep(args.idle)
            percent, seconds, threads = window.stop()
            st = status(pid)
            print("  idle CPU:     %.2f %% of one core over %.0f s (%s)" % (percent, seconds, load_average()))
            print_threads(pid, threads)
            if xwindow:
                print("  (Xvfb meanwhile: %.2f %% of one core)" % xwindow.stop()[0])
            print("  idle VmRSS:   %.1f MB (RssAnon %.1f, RssFile %.1f, RssShmem %.1f MB), %d threads, %d fds"
                  % (st["VmRSS"], st["RssAnon"], st["RssFile"], st["RssShmem"], st["Threads"], st["fds"]), flush=True)
            figures.update(idle_cpu=percent, idle_seconds=seconds, idle_rss_mb=st["VmRSS"], idle_status=st,
                           idle_load=os.getloadavg())
        if args.load > 0:
            per_second = sum(CEILING[k] * args.rate for k in pi.KIND_NAMES)
            print("load: %.0f %% of each pacing ceiling, %.2f files/s in all, %d s after %d s warm-up (%s)"
                  % (100 * args.rate, per_second, args.load, args.warmup, load_average()), flush=True)
            stream = Stream(install, args.rate)
            stream.start()
            time.sleep(args.warmup)
            window = CpuWindow(pid)
            xwindow = CpuWindow(xproc) if xproc else None
            window.start()
            if xwindow:
                xwindow.start()
            t0 = time.monotonic()
            samples = []
            last_ticks, last_t = cpu_ticks(pid), t0
            while True:
                now = time.monotonic()
                st = status(pid)
                ticks = cpu_ticks(pid)
                st["t"] = now - t0
                st["cpu"] = 100.0 * (ticks - last_ticks) / CLK_TCK / (now - last_t) if now > last_t else 0.0
                last_ticks, last_t = ticks, now
                samples.append(st)
                print("  t=%6.0f s  VmRSS %7.2f MB  RssAnon %7.2f MB  CPU %5.2f %%  threads %d  fds %d  waiting %d"
                      % (st["t"], st["VmRSS"], st["RssAnon"], st["cpu"], st["Threads"], st["fds"],
                         sum(len(install.waiting(k)) for k in pi.KIND_NAMES)), flush=True)
                if now - t0 >= args.load:
                    break
                time.sleep(min(args.sample, max(0.0, args.load - (now - t0))))
            percent, seconds, threads = window.stop()
            stream.stop()
            slope = slope_mb_per_hour(samples)
            print("  load CPU:     %.2f %% of one core over %.0f s (%s)" % (percent, seconds, load_average()))
            print_threads(pid, threads)
            if xwindow:
                print("  (Xvfb meanwhile: %.2f %% of one core)" % xwindow.stop()[0])
            print("  load VmRSS:   %.1f MB at the start, %.1f MB at the end, slope %.2f MB/h"
                  % (samples[0]["VmRSS"], samples[-1]["VmRSS"], slope))
            deadline = time.monotonic() + 60
            expected = rows_expected(stream.dropped)
            stored = 0
            while time.monotonic() < deadline:
                stored = sum(db.count(tables[k]) for k in pi.KIND_NAMES)
                if stored >= expected:
                    break
                time.sleep(1)
            print("  files dropped: %d (%s); rows stored %d of %d" % (
                sum(stream.dropped.values()), ", ".join("%s %d" % kv for kv in stream.dropped.items()), stored,
                expected), flush=True)
            figures.update(load_cpu=percent, load_seconds=seconds, load_samples=samples, rss_slope_mb_h=slope,
                           dropped=stream.dropped, rows_stored=stored, rows_expected=expected,
                           load_load=os.getloadavg())
        window_id = pi.find_window("^Plovante-x64Edition", 10)
        if window_id is None or not pi.press_until_gone(window_id, "alt+F4") or program.wait(60) is None:
            print("note: the program did not close by Alt+F4; killed")
    finally:
        program.kill()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(TOP, "build", "app", "Plovante"))
    parser.add_argument("--work", default=None, help="scratch folder (default: next to the program)")
    parser.add_argument("--idle", type=float, default=60, help="seconds of idle measurement (0: none)")
    parser.add_argument("--settle", type=float, default=15, help="seconds after the window shows, before measuring")
    parser.add_argument("--load", type=float, default=120, help="seconds of measurement under the stream (0: none)")
    parser.add_argument("--warmup", type=float, default=30, help="seconds of stream before the load measurement")
    parser.add_argument("--rate", type=float, default=0.7, help="share of each collector's pacing ceiling")
    parser.add_argument("--sample", type=float, default=30, help="seconds between memory samples under load")
    parser.add_argument("--json", default=None, help="also write the figures to this file")
    args = parser.parse_args()
    program_path = os.path.abspath(args.program)
    if not os.access(program_path, os.X_OK):
        sys.exit("no program at %s (build it: cmake --build build --target Plovante)" % program_path)
    args.work = os.path.abspath(args.work or os.path.join(os.path.dirname(program_path), "figures-work"))
    os.makedirs(args.work, exist_ok=True)

    db_dir, x_dir = os.path.join(args.work, "db"), os.path.join(args.work, "xvfb")
    out = subprocess.run([os.path.join(TOP, "scripts", "testdb"), "start", db_dir,
                          os.path.join(TOP, "tests", "sql", "schema.sql")], check=True, capture_output=True,
                         timeout=180).stdout.decode()
    db = pi.Database.from_env(dict(line.split("=", 1) for line in out.splitlines() if "=" in line))
    display = subprocess.run([os.path.join(TOP, "scripts", "xvfb"), "start", x_dir], check=True,
                             capture_output=True, timeout=60).stdout.decode().strip()
    os.environ.update(DISPLAY=display, NO_AT_BRIDGE="1", GDK_BACKEND="x11", GDK_SCALE="1")
    with open(os.path.join(x_dir, "pid")) as f:
        xproc = int(f.read())
    print("program: %s\nmachine: %d cores, %s" % (program_path, os.cpu_count(), load_average()), flush=True)
    try:
        figures = measure(args, program_path, db, xproc)
    finally:
        subprocess.run([os.path.join(TOP, "scripts", "xvfb"), "stop", x_dir], capture_output=True, timeout=60)
        subprocess.run([os.path.join(TOP, "scripts", "testdb"), "stop", db_dir], capture_output=True, timeout=60)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
