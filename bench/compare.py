#!/usr/bin/env python3
"""Whole-process figures for bench/compare.sh: peltix beside wc, grep, sed
and (when installed) nano and mg on the same generated files.

Every figure is the median of paired runs: each round runs every command of
a row once, in turn, so that the machine's state is shared fairly. CPU is
user + system time of the process (from wait4), memory its peak resident
size. Nothing here decides a pass; the table is for people to read.

peltix is measured two ways:
  - headless, through peltix-session: the same reading, searching, editing
    and writing code as the terminal program, without a terminal; used for
    the figures beside wc, grep and sed, which have no screen either;
  - the real terminal program in a pseudo-terminal (80x25), beside nano and
    mg, for opening and quitting.
"""
import argparse
import os
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import time

# ---- workloads (fixed seeds: every run of the script makes the same files)

SYLLABLES = ["ka", "to", "ri", "ven", "sa", "lo", "mi", "ne", "du", "pa", "ar", "el",
             "os", "un", "ti", "ba", "ce", "fo", "gu", "ha", "je", "ku", "ly", "mo"]


def vocabulary(seed=7, size=1000):
    # Words of one to three syllables, about four letters on average, so
    # that a line of eight is about 42 bytes. "river" is one word among the
    # rest: :g/river/d takes about 1% of the lines.
    rng = random.Random(seed)
    words = ["".join(rng.choice(SYLLABLES) for _ in range(rng.choice((1, 2, 2, 3))))
             for _ in range(size - 1)]
    return words + ["river"]


def write_lines_of_words(path, lines, seed):
    words = vocabulary()
    rng = random.Random(seed)
    with open(path, "w") as f:
        chunk = []
        for i in range(lines):
            chunk.append(" ".join(rng.choices(words, k=8)))
            if len(chunk) == 10000:
                f.write("\n".join(chunk) + "\n")
                chunk = []
        if chunk:
            f.write("\n".join(chunk) + "\n")


def write_long_lines(path, lines, width, seed):
    words = vocabulary()
    rng = random.Random(seed)
    with open(path, "w") as f:
        for _ in range(lines):
            parts, length = [], 0
            while length < width:
                w = rng.choice(words)
                parts.append(w)
                length += len(w) + 1
            f.write(" ".join(parts)[:width] + "\n")


WORKLOADS = {
    "100k": ("100,000 lines of 8 words", lambda p: write_lines_of_words(p, 100_000, 100)),
    "1m": ("1,000,000 lines of 8 words", lambda p: write_lines_of_words(p, 1_000_000, 1000)),
    "long": ("1,000 lines of 20,000 chars", lambda p: write_long_lines(p, 1000, 20_000, 20)),
    "keys": ("1,000 lines (key bursts)", lambda p: write_lines_of_words(p, 1000, 1)),
}


def workload(work, name):
    path = os.path.join(work, name + ".txt")
    if not os.path.exists(path):
        tmp = path + ".part"
        WORKLOADS[name][1](tmp)
        os.rename(tmp, path)
    return path


# ---- running one process

class Result:
    def __init__(self, cpu, rss_kib):
        self.cpu = cpu          # seconds, user + system
        self.rss_kib = rss_kib  # peak resident size


MEASURE = None  # the small starter (bench/measure.c), built by compare.sh


def measured(result_file):
    with open(result_file) as f:
        cpu, rss, status = f.read().split()
    os.unlink(result_file)
    return Result(float(cpu), int(rss)), int(status)


def run_plain(argv, stdin=None, stdout=None, cwd=None, env=None):
    fin = open(stdin, "rb") if stdin else subprocess.DEVNULL
    fout = open(stdout, "wb") if stdout else subprocess.DEVNULL
    result_file = os.path.join(cwd or ".", ".measure")
    subprocess.run([MEASURE, result_file] + argv, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL,
                   cwd=cwd, env=env)
    for f in (fin, fout):
        if f is not subprocess.DEVNULL:
            f.close()
    return measured(result_file)[0]


def proc_cpu_ticks(pid):
    """CPU ticks of the process and its children that run (the starter's
    child is the program measured)."""
    total = 0
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            for child in f.read().split():
                total += proc_cpu_ticks(int(child))
    except (OSError, ValueError, IndexError):
        pass
    return total


def run_in_pty(argv, keys, rows=25, cols=80, env=None, cwd=None, idle=0.3, timeout=600):
    """Starts argv on a pseudo-terminal of rows x cols, waits until it is
    idle (no output and no CPU for `idle` seconds), types `keys` (bytes, or a
    list of byte strings typed one idle wait apart), and waits for the end.
    Gives the Result and the bytes the program wrote."""
    import pty
    import fcntl
    import termios
    result_file = os.path.abspath(os.path.join(cwd or ".", ".measure-pty"))
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            if cwd:
                os.chdir(cwd)
            os.execvpe(MEASURE, [MEASURE, result_file] + argv, env or os.environ)
        finally:
            os._exit(127)
    written = bytearray()
    pieces = keys if isinstance(keys, list) else [keys]
    start = time.monotonic()

    def wait_idle():
        last_output = time.monotonic()
        last_ticks, last_change = proc_cpu_ticks(pid), time.monotonic()
        while time.monotonic() - start < timeout:
            r, _, _ = select.select([fd], [], [], 0.05)
            now = time.monotonic()
            if r:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                written.extend(data)
                last_output = now
            ticks = proc_cpu_ticks(pid)
            if ticks != last_ticks:
                last_ticks, last_change = ticks, now
            if now - last_output >= idle and now - last_change >= idle and written:
                return True
        return False

    for piece in pieces:
        if not wait_idle():
            break
        os.write(fd, piece)
    # Read to the end.
    while time.monotonic() - start < timeout:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            written.extend(data)
    else:
        os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return measured(result_file)[0], bytes(written)


# ---- the rows of the table

class Row:
    """One measured task: several commands doing the same work."""

    def __init__(self, title, commands, memory=False):
        self.title = title
        self.commands = commands  # [(label, function giving a Result)]
        self.memory = memory
        self.results = {label: [] for label, _ in commands}


def fresh_copy(src, work, name):
    dst = os.path.join(work, name)
    shutil.copyfile(src, dst)
    return dst


def build_rows(args, work, sizes):
    rows = []
    peers = {name: shutil.which(name) for name in ("nano", "mg")}
    env = dict(os.environ, TERM="xterm-256color", LINES="25", COLUMNS="80")
    env.pop("EXINIT", None)
    for size in sizes:
        src = workload(work, size)
        label = WORKLOADS[size][0]
        scratch = os.path.join(work, "scratch")
        os.makedirs(scratch, exist_ok=True)

        # Each command gets a fresh copy of its workload (not measured).
        def copied(src=src, scratch=scratch):
            return fresh_copy(src, scratch, "f.txt")

        def peltix_session(keys, copied=copied, scratch=scratch, session=args.session):
            def run():
                copied()
                return run_plain([session, "--keys", keys, "--", "f.txt"], cwd=scratch, env=env)
            return run

        # The same peltix task run by the earlier build too (--before), so
        # that both alternate within every round.
        def peltixes(keys):
            cmds = [("peltix", peltix_session(keys))]
            if args.before:
                cmds.append(("before", peltix_session(keys, session=args.before_session)))
            return cmds

        def tool(argv, stdout=None, copied=copied, scratch=scratch):
            def run():
                copied()
                return run_plain(argv + ["f.txt"], stdout=stdout and os.path.join(scratch, stdout),
                                 cwd=scratch)
            return run

        def in_pty(argv, keys, copied=copied, scratch=scratch):
            return lambda: run_in_pty(argv + [copied()], keys, env=env, cwd=scratch)[0]

        # The floor of any loader that keeps the file's bytes in its own
        # memory: read whole into one fresh block (and a 32-byte record a
        # line), without an editor around it; and, for comparison, the
        # file only mapped and its lines counted.
        rows.append(Row(f"open + quit, {label}", peltixes(":q<CR>") + [
            ("wc -l", tool(["wc", "-l"])),
            ("keep bytes", tool([args.keep_lines, "bytes"])),
            ("keep+records", tool([args.keep_lines, "records"])),
            ("map only", tool([args.keep_lines, "map"])),
        ], memory=True))
        if size == "keys":
            continue
        rows.append(Row(f"open + no-match search + quit, {label}", peltixes("/qqxqq<CR>:q<CR>") + [
            ("grep -c", tool(["grep", "-c", "qqxqq"])),
        ]))
        if size == "long":
            continue
        rows.append(Row(f"open + :%s/a/b/g + write + quit, {label}", peltixes(":se noreturn<CR>:%s/a/b/g<CR>:wq<CR>") + [
            ("sed", tool(["sed", "s/a/b/g"], stdout="out.txt")),
        ]))
        rows.append(Row(f"open + :g/river/d + write + quit, {label}", peltixes(":se noreturn<CR>:g/river/d<CR>:wq<CR>") + [
            ("sed", tool(["sed", "/river/d"], stdout="out.txt")),
        ]))
        if args.pty and size in ("100k", "1m"):
            cmds = [("peltix (pty)", in_pty([args.peltix], b":q\r"))]
            if args.before:
                cmds.append(("before (pty)", in_pty([args.before], b":q\r")))
            if peers["nano"]:
                cmds.append(("nano", in_pty(["nano", "-I"], b"\x18")))
            if peers["mg"]:
                cmds.append(("mg", in_pty(["mg", "-n"], b"\x18\x03")))
            rows.append(Row(f"open + quit in a pty, {label}", cmds, memory=True))

    # ---- key bursts in a pty (the terminal figures) --------------------
    # Whole processes here: open, one burst of cursor keys, quit. The cost of
    # each key alone and the bytes written come after the table, from
    # bench/keys_pty.sh (compare.sh runs it).
    if args.pty and "keys" in sizes:
        scratch = os.path.join(work, "scratch")
        os.makedirs(scratch, exist_ok=True)
        src = workload(work, "keys")

        def typed(argv, pieces, src=src, scratch=scratch):
            return lambda: run_in_pty(argv + [fresh_copy(src, scratch, "f.txt")], pieces,
                                      env=env, cwd=scratch)[0]

        down, up = b"\x1bOB", b"\x1bOA"  # xterm's cursor keys in keypad mode
        for title, burst in [("200 down, 200 up", down * 200 + up * 200), ("400 down", down * 400)]:
            cmds = [("peltix (pty)", typed([args.peltix], [burst, b":q\r"]))]
            if args.before:
                cmds.append(("before (pty)", typed([args.before], [burst, b":q\r"])))
            if peers["nano"]:
                cmds.append(("nano", typed(["nano", "-I"], [burst, b"\x18"])))
            if peers["mg"]:
                cmds.append(("mg", typed(["mg", "-n"], [burst, b"\x18\x03"])))
            rows.append(Row(f"pty, 1,000 lines: open + {title} burst + quit", cmds))
    # ---------------------------------------------------------------------
    return rows


def fmt_ms(seconds):
    return f"{seconds * 1000:9.1f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--peltix", required=True, help="the terminal program")
    ap.add_argument("--session", required=True, help="peltix-session beside it")
    ap.add_argument("--work", required=True, help="folder for the workloads")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="100k,1m,long,keys")
    ap.add_argument("--no-pty", dest="pty", action="store_false")
    ap.add_argument("--measure", required=True, help="the starter built from bench/measure.c")
    ap.add_argument("--keep-lines", required=True, help="built from bench/keep_lines.c")
    ap.add_argument("--before", help="an earlier peltix (its peltix-session beside it) run alongside")
    args = ap.parse_args()
    args.before_session = args.before and os.path.join(os.path.dirname(args.before), "peltix-session")
    global MEASURE
    MEASURE = args.measure
    os.makedirs(args.work, exist_ok=True)
    sizes = [s for s in args.sizes.split(",") if s]
    for s in sizes:
        workload(args.work, s)
    rows = build_rows(args, args.work, sizes)
    for _ in range(args.runs):
        for row in rows:
            for label, run in row.commands:
                row.results[label].append(run())

    print(f"peltix: {args.peltix}")
    if args.before:
        print(f"before: {args.before} (ratio = peltix / before on its row)")
    print("  \"peltix\" rows: peltix-session beside it (the same editor, headless: same reading,")
    print("  searching, editing and writing code); \"peltix (pty)\" rows: the terminal program in")
    print("  an 80x25 pseudo-terminal, beside nano and mg")
    print(f"medians of {args.runs} alternating runs; CPU = user + system; ratio = peltix / peer")
    for size in sizes:
        path = workload(args.work, size)
        print(f"  {WORKLOADS[size][0]}: {os.path.getsize(path):,} bytes")
    print()
    print(f"{'task':58} {'command':14} {'CPU ms':>9} {'ratio':>7} {'peak MB':>8}")
    for row in rows:
        first = None
        for label, _ in row.commands:
            rs = row.results[label]
            cpu = statistics.median(r.cpu for r in rs)
            rss = statistics.median(r.rss_kib for r in rs) / 1024
            if first is None:
                first = cpu
                ratio = ""
            else:
                ratio = f"{first / cpu:7.2f}" if cpu > 0 else "    inf"
            mem = f"{rss:8.1f}" if row.memory else ""
            title = row.title if label == row.commands[0][0] else ""
            print(f"{title:58} {label:14} {fmt_ms(cpu)} {ratio:>7} {mem:>8}")
    for row in rows:
        if row.memory and row.title.startswith("open + quit, ") and "1,000,000" in row.title:
            rss = statistics.median(r.rss_kib for r in row.results["peltix"]) * 1024
            size = os.path.getsize(workload(args.work, "1m"))
            print()
            print(f"peak memory, 1,000,000 lines: {rss / 1e6:.1f} MB = "
                  f"{rss / size:.2f} x the file ({size / 1e6:.1f} MB); goal <= 2 x file + 2 MB "
                  f"= {(2 * size + 2 * 2**20) / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
