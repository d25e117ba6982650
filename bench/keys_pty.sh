#!/usr/bin/env bash
# Keys in a pty: what a burst of cursor keys costs the editor (CPU time of
# its process, from /proc/PID/schedstat) and how many bytes it writes to
# the terminal, beside nano and mg when they are installed; and what one
# key at a time costs with `number` set near the start and near the end of
# 1,000,000 lines, and on lines of 20,000 characters beside short lines; and
# j, k, h and l on lines of 1,000,000 characters beside short lines.
# The bursts also run bench/key_floor.c, which only waits, reads and writes
# a cursor move: the part of a key's cost that is the system's. Medians of
# runs that alternate between the editors. Measures; decides nothing.
#
#   bench/keys_pty.sh [PELTIX_BINARY]     (default: builds build/bench/peltix)
#
# RUNS (default 5) sets the number of runs; KEYS_WORK the folder the
# workloads are generated in (default /tmp/peltix-bench-keys; kept, so a
# second run does not generate them again); PELTIX_BEFORE another peltix
# binary (an earlier build) to measure alongside, as "before"; SECTIONS
# (default "bursts,j,million") the parts to run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  cmake -S "$top" -B "$top/build/bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELTIX_TESTS=OFF >/dev/null
  cmake --build "$top/build/bench" --target peltix -j4 >/dev/null
  bin="$top/build/bench/peltix"
fi
work=${KEYS_WORK:-/tmp/peltix-bench-keys}
mkdir -p "$work"
cc -O2 -o "$work/key_floor" "$top/bench/key_floor.c"
exec python3 - "$bin" "$work" "${RUNS:-5}" "${PELTIX_BEFORE:-}" "${SECTIONS:-bursts,j,million}" "$work/key_floor" <<'EOF'
import functools, os, pty, random, select, shutil, signal, statistics, struct, sys, time
import fcntl, termios

peltix, work, runs, before = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
sections = sys.argv[5].split(",")
key_floor = sys.argv[6]
print = functools.partial(print, flush=True)  # progress shows while it runs
DOWN, UP = b"\x1bOB", b"\x1bOA"   # xterm's keypad-mode cursor keys (kcud1, kcuu1)

def words(rng, n):
    return " ".join("".join(rng.choice("abcdefghijklmnopqrstuvwxyz")
                            for _ in range(rng.randint(2, 9))) for _ in range(n))

def generate(name, make):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        with open(path + ".part", "w") as f:
            make(f)
        os.rename(path + ".part", path)
    return path

def short_lines(count, seed):
    def make(f):
        rng = random.Random(seed)
        for _ in range(count):
            f.write(words(rng, 8) + "\n")
    return make

def long_lines(f):
    rng = random.Random(20000)
    for _ in range(1000):
        line = ""
        while len(line) < 20000:
            line += words(rng, 8) + " "
        f.write(line[:20000] + "\n")

def million_lines(f):
    rng = random.Random(1000001)
    for _ in range(4):
        line = ""
        while len(line) < 1000000:
            line += words(rng, 8) + " "
        f.write(line[:1000000] + "\n")

# Names of eight characters at most: the editor takes file names in the
# DOS form, where a longer name is cut short.
small = generate("keys1k.txt", short_lines(1000, 1000))

# The same words with letters and words of other scripts: two, three and
# four bytes, wide characters among them; as many bytes as keys1k.txt.
def utf8_lines(f):
    with open(small, encoding="ascii") as ascii_text:
        text = ascii_text.read()
    swaps = {"e": "\u00e9", "u": "\u00fc", "o": "\u03c9", "a": "\u4e2d", "s": "\U0001F600"}
    out, size = [], 0
    for ch in text:
        c = swaps.get(ch, ch)
        n = len(c.encode("utf-8"))
        if size + n > len(text.encode()) or (ch in swaps and len(out) % 3):
            c, n = ch, 1
        out.append(c)
        size += n
    f.write("".join(out))
utf8_small = generate("utf8_1k.txt", utf8_lines)
big = generate("keys1m.txt", short_lines(1000000, 1000000))
wide = generate("wide20k.txt", long_lines)
million = generate("wide1m.txt", million_lines) if "million" in sections else None

def cpu_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])

class Editor:
    def __init__(self, argv, env=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
            for k in ("EXINIT", "LINES", "COLUMNS", "PELTIX_FIXED_SCREEN"):
                os.environ.pop(k, None)
            os.environ.update(env or {})
            os.execvp(argv[0], argv)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.bytes = 0

    def drain(self, quiet):
        # Reads until the editor has written nothing and used no CPU for
        # `quiet` seconds: it has finished what it was given.
        last = time.monotonic()
        cpu = cpu_ns(self.pid)
        while True:
            r, _, _ = select.select([self.fd], [], [], quiet / 4)
            if r:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    return
                self.bytes += len(data)
                last = time.monotonic()
                continue
            now_cpu = cpu_ns(self.pid)
            if now_cpu != cpu:
                cpu, last = now_cpu, time.monotonic()
            elif time.monotonic() - last >= quiet:
                return

    def send(self, data):
        while data:
            n = os.write(self.fd, data)
            data = data[n:]

    def measure(self, data, paced):
        # CPU (ns) and bytes written for the keys: all in one write (a burst)
        # or one key at a time, each waited for.
        self.drain(0.3)
        cpu, count = cpu_ns(self.pid), self.bytes
        if paced:
            for key in data:
                self.send(key)
                self.drain(0.02)
        else:
            self.send(b"".join(data))
        self.drain(0.3)
        return cpu_ns(self.pid) - cpu, self.bytes - count

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)

def run_once(argv, setup, keys, paced, env=None):
    e = Editor(argv, env)
    try:
        e.drain(0.5)
        if setup:
            e.send(setup)
            e.drain(0.3)
        return e.measure(keys, paced)
    finally:
        e.close()

def medians(samples, keys):
    cpu = statistics.median(s[0] for s in samples) / 1000.0 / keys
    out = statistics.median(s[1] for s in samples) / keys
    return cpu, out

editors = [("peltix", [peltix])]
if before:
    editors.append(("before", [before]))
if shutil.which("nano"):
    editors.append(("nano", ["nano", "--ignorercfiles"]))
if shutil.which("mg"):
    editors.append(("mg", ["mg", "-n"]))
# Not an editor: waits, reads, writes a cursor move (bench/key_floor.c).
editors.append(("floor", [key_floor]))

N, P = 200, 50  # keys of a burst; of a paced run
bursts = [
    ("%d down, %d up (ends where it began)" % (N, N), [DOWN] * N + [UP] * N,
     "%d down, %d up, paced" % (P, P), [DOWN] * P + [UP] * P),
    ("%d down (scrolls)" % (2 * N), [DOWN] * (2 * N),
     "%d down, paced" % (2 * P), [DOWN] * (2 * P)),
]

if "bursts" in sections:
    print("keys in a pty, 80x25, %s (%d lines); medians of %d alternated runs" % (os.path.basename(small), 1000, runs))
    print("%-38s %-7s %12s %12s %10s %10s" % ("burst", "editor", "CPU us/key", "bytes/key", "CPU/nano", "bytes/nano"))
    for title, burst, paced_title, paced_keys in bursts:
        for paced in (False, True):
            label, keys = (paced_title, paced_keys) if paced else (title, burst)
            samples = {name: [] for name, _ in editors}
            for _ in range(runs):
                for name, argv in editors:
                    samples[name].append(run_once(argv + [small], None, keys, paced))
            figures = {name: medians(samples[name], len(keys)) for name, _ in editors}
            base = figures.get("nano")
            for name, _ in editors:
                cpu, out = figures[name]
                ratio = ("%10.2f %10.2f" % (cpu / base[0], out / base[1] if base[1] else 0)) if base else ""
                print("%-38s %-7s %12.1f %12.1f %s" % (label, name, cpu, out, ratio))
                label = ""

# j alone, peltix (and the earlier build): in a burst, and one key at a time
# (each waited for).
BURST, PACED = [b"j"] * 200, [b"j"] * 60
peltixes = [("peltix", peltix)] + ([("before", before)] if before else [])
def j_costs(path, setup, keys, paced):
    samples = {name: [] for name, _ in peltixes}
    for _ in range(runs):
        for name, binary in peltixes:
            samples[name].append(run_once([binary, path], setup, keys, paced))
    return {name: medians(samples[name], len(keys)) for name, _ in peltixes}

if "j" in sections:
    print()
    print("j; medians of %d alternated runs" % runs)
    print("%-44s %-7s %12s %12s %12s %12s" % ("case", "editor", "burst us/key", "bytes/key", "paced us/key", "bytes/key"))
    # From the window's last line (L), so that every j scrolls.
    cases = [
        ("number, near the start of 1,000,000 lines", big, b":set nu\r1GL"),
        ("number, near the end of 1,000,000 lines", big, b":set nu\r999000GL"),
        ("short lines (1,000 lines)", small, b"L"),
        ("20,000-character lines (1,000 lines)", wide, None),
    ]
    results = {}
    for title, path, setup in cases:
        bursts = j_costs(path, setup, BURST, False)
        paced = j_costs(path, setup, PACED, True)
        label = title
        for name, _ in peltixes:
            results[(title, name)] = (bursts[name][0], paced[name][0])
            print("%-44s %-7s %12.1f %12.1f %12.1f %12.1f" %
                  (label, name, bursts[name][0], bursts[name][1], paced[name][0], paced[name][1]))
            label = ""
    def ratio(a, b, name):
        x, y = results[(a, name)], results[(b, name)]
        return "burst %.2f, paced %.2f" % (x[0] / y[0], x[1] / y[1])
    for name, _ in peltixes:
        print("%s: with number, end / start: %s" % (name, ratio(cases[1][0], cases[0][0], name)))
        print("%s: 20,000-character lines / short lines: %s" % (name, ratio(cases[3][0], cases[2][0], name)))

# A UTF-8 file beside the ASCII one of the same size: j and l (which walk
# and lay out characters), in the UTF-8 locale (where the ASCII file is
# UTF-8 text too) and in the C locale (where it is code page 437 text).
if "utf8" in sections:
    print()
    print("UTF-8 text; medians of %d alternated runs" % runs)
    print("%-44s %-7s %12s %12s %12s" % ("case", "editor", "burst us/key", "bytes/key", "paced us/key"))
    # l and h stay within the line (a step that fails would flash the screen).
    along = lambda n: ([b"l"] * 20 + [b"h"] * 20) * n
    keys = {"j": ([b"j"] * 200, [b"j"] * 60), "l": (along(5), along(2)[:60])}
    rows = []
    for locale in ("C.UTF-8", "C"):
        for label, path in (("ASCII", small), ("UTF-8", utf8_small)):
            for key, (burst_keys, paced_keys) in keys.items():
                # From the window's last line for j; l and h along line 900.
                setup = b"L" if key == "j" else b"900G0"
                title = "%s %s, %s locale" % (key, label, locale)
                for name, binary in peltixes:
                    b_samples, p_samples = [], []
                    for _ in range(runs):
                        b_samples.append(run_once([binary, path], setup, burst_keys, False, {"LC_ALL": locale}))
                        p_samples.append(run_once([binary, path], setup, paced_keys, True, {"LC_ALL": locale}))
                    b, p = medians(b_samples, len(burst_keys)), medians(p_samples, len(paced_keys))
                    rows.append((title, name, b[0], p[0]))
                    print("%-44s %-7s %12.1f %12.1f %12.1f" % (title, name, b[0], b[1], p[0]))
                    title = ""
# Keys in turn on lines of 1,000,000 characters (each taller than the
# window, so a j or k shows a new line from its first row) beside the same
# keys on short lines; h and l also far into such a line, where the cursor's
# column is counted over half a million characters or more.
if "million" in sections:
    print()
    print("lines of 1,000,000 characters beside short lines; medians of %d alternated runs" % runs)
    print("%-52s %-7s %12s %12s %12s %12s" % ("case", "editor", "burst us/key", "bytes/key", "paced us/key", "bytes/key"))
    pairs = [
        ("j, k in turn", (small, b"", [b"j", b"k"]), (million, b"", [b"j", b"k"])),
        ("l, h in turn", (small, b"20|", [b"l", b"h"]), (million, b"500000|", [b"l", b"h"])),
        ("h, l in turn at the line's end", (small, b"$", [b"h", b"l"]), (million, b"$", [b"h", b"l"])),
    ]
    for title, short_case, long_case in pairs:
        figures = {}
        for which, (path, setup, keys) in (("short lines", short_case), ("1,000,000 characters", long_case)):
            bursts = j_costs(path, setup or None, keys * 100, False)
            paced = j_costs(path, setup or None, keys * 30, True)
            label = "%s, %s" % (title, which)
            for name, _ in peltixes:
                figures[(which, name)] = (bursts[name][0], paced[name][0])
                print("%-52s %-7s %12.1f %12.1f %12.1f %12.1f" %
                      (label, name, bursts[name][0], bursts[name][1], paced[name][0], paced[name][1]))
                label = ""
        for name, _ in peltixes:
            x, y = figures[("1,000,000 characters", name)], figures[("short lines", name)]
            print("%s: %s, 1,000,000 characters / short lines: burst %.2f, paced %.2f (goal: within 3)" %
                  (name, title, x[0] / y[0], x[1] / y[1]))
    # A j or k between such lines shows a whole new screen: beside it, what
    # a whole new screen of short lines costs.
    bursts = j_costs(small, None, [b"\x06", b"\x02"] * 100, False)
    paced = j_costs(small, None, [b"\x06", b"\x02"] * 30, True)
    label = "^F, ^B in turn, short lines (a new screen each)"
    for name, _ in peltixes:
        print("%-52s %-7s %12.1f %12.1f %12.1f %12.1f" %
              (label, name, bursts[name][0], bursts[name][1], paced[name][0], paced[name][1]))
        label = ""
EOF
