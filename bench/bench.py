#!/usr/bin/env python3
"""Times Colvane, mutool and qpdf on the workloads of make-workloads.sh.

Called by run-bench.sh, which installs what it needs. For every workload it first
runs each tool once under /usr/bin/time (peak memory, output size; this run also
warms the page cache) and checks Colvane's output with qpdf --check and its page
count, and the peers' outputs by their page count. Then come --runs rounds; in each
round every workload runs every tool once, one after the other (hyperfine, one run
per command), so that all tools see the same machine; the table gives medians.
"""

import argparse
import datetime
import glob
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

USER, OWNER = "user", "owner"


def files(directory):
    return sorted(glob.glob(os.path.join(directory, "*.pdf")))


def workloads(inp, out, colvane):
    """name, inputs, expected pages, commands (tool -> argv), outputs (tool -> list)."""
    result = []

    def merge(name, subdir, pages, extra=(), note=""):
        src = os.path.join(inp, subdir)
        names = files(src)
        o = os.path.join(out, name)
        cmds = {
            "colvane": [colvane, "-b" + src, "-M*.pdf", "-d" + o + "/colvane.pdf", *extra],
            "mutool": ["mutool", "merge", "-o", o + "/mutool.pdf", *names],
            "qpdf": ["qpdf", "--empty", "--pages", *names, "--", o + "/qpdf.pdf"],
        }
        result.append(dict(name=name, inputs=names, pages=pages, cmds=cmds, dir=o, note=note))
        return result[-1]

    merge("merge 50 small", "small50", 250)
    merge("merge 200 small", "small200", 1000)
    merge("merge 800 small", "small800", 4000)
    merge("merge 4 large", "large4", 4800)
    merge("merge 200 small, object streams", "small200-objstm", 1000)
    merge("merge 4 large, object streams", "large4-objstm", 4800)
    merge("merge 4 large, object streams, -k", "large4-objstm", 4800, extra=("-k",))

    w = merge("twenty copies of one file, -k", "twenty", None, extra=("-k",),
              note="mutool: merge, then clean -gggg")
    o = w["dir"]
    w["cmds"]["mutool"] = ["sh", "-c", shlex.join(["mutool", "merge", "-o", o + "/mutool-plain.pdf", *w["inputs"]])
                           + " && " + shlex.join(["mutool", "clean", "-gggg", o + "/mutool-plain.pdf",
                                                  o + "/mutool.pdf"])]

    w = merge("merge 200 small, RC4-128", "small200", 1000,
              extra=("-cL16", "-cU" + USER, "-cO" + OWNER),
              note="mutool: merge, then clean -E rc4-128")
    o = w["dir"]
    names = w["inputs"]
    w["cmds"]["mutool"] = ["sh", "-c", shlex.join(["mutool", "merge", "-o", o + "/mutool-plain.pdf", *names])
                           + " && " + shlex.join(["mutool", "clean", "-E", "rc4-128", "-U", USER, "-O", OWNER,
                                                  o + "/mutool-plain.pdf", o + "/mutool.pdf"])]
    w["cmds"]["qpdf"] = ["qpdf", "--empty", "--pages", *names, "--", "--allow-weak-crypto",
                         "--encrypt", USER, OWNER, "128", "--use-aes=n", "--", o + "/qpdf.pdf"]
    w["password"] = USER

    merge("merge 200 with outlines, names", "outlines200", None, extra=("-oO",),
          note="the peers drop outlines and names")

    big = os.path.join(inp, "big1000", "b1000.pdf")

    def pick(name, colvaneSel, mutoolSel, qpdfSel, pages):
        o = os.path.join(out, name)
        cmds = {
            "colvane": [colvane, "-b" + os.path.dirname(big), "-M*.pdf", "-d" + o + "/colvane.pdf",
                        "-p" + colvaneSel],
            "mutool": ["mutool", "merge", "-o", o + "/mutool.pdf", big, mutoolSel],
            "qpdf": ["qpdf", "--empty", "--pages", big, qpdfSel, "--", o + "/qpdf.pdf"],
        }
        result.append(dict(name=name, inputs=[big], pages=pages, cmds=cmds, dir=o, note=""))

    pick("pick 1-100 of 1,000", "1-100", "1-100", "1-100", 100)
    pick("pick 500-400 of 1,000", "500-400", "500-400", "500-400", 101)
    pick("pick last of 1,000", "L", "N", "z", 1)

    o = os.path.join(out, "split 1,000 by 10")
    result.append(dict(
        name="split 1,000 by 10", inputs=[big], pages=1000, dir=o, split=10,
        note="mutool has no split",
        cmds={
            "colvane": [colvane, "-b" + os.path.dirname(big), "-M*.pdf", "-d" + o + "/colvane.pdf", "-lP10"],
            "qpdf": ["qpdf", "--split-pages=10", big, o + "/qpdf.pdf"],
        }))
    written = os.path.join(inp, "gs40", "g40.pdf")
    o = os.path.join(out, "split page by page, -k")
    result.append(dict(
        name="split page by page, -k", inputs=[written], pages=40, dir=o, split=1,
        note="a file written by Ghostscript; mutool has no split",
        cmds={
            "colvane": [colvane, "-b" + os.path.dirname(written), "-M*.pdf", "-d" + o + "/colvane.pdf",
                        "-lP1", "-k"],
            "qpdf": ["qpdf", "--split-pages", written, o + "/qpdf.pdf"],
        }))
    for w in result:
        w["slug"] = "".join(c if c.isalnum() else "-" for c in w["name"])
    return result


def run_timed(argv, cwd):
    """One run under /usr/bin/time: (exit value, peak resident KiB, stderr)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        p = subprocess.run(["/usr/bin/time", "-f", "%x %M", "-o", t.name, *argv], cwd=cwd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        fields = t.read().split()
    return int(fields[-2]), int(fields[-1]), p.stderr.decode(errors="replace")


def page_count(path, password=None):
    cmd = ["qpdf", "--show-npages", path]
    if password:
        cmd.insert(1, "--password=" + password)
    p = subprocess.run(cmd, capture_output=True, text=True)
    return int(p.stdout) if p.returncode in (0, 3) and p.stdout.strip().isdigit() else -1


def source_pages(w):
    return sum(page_count(f) for f in w["inputs"])


def outputs(w, tool):
    if w.get("split"):
        return sorted(glob.glob(os.path.join(w["dir"], tool + "*.pdf")))
    return [os.path.join(w["dir"], tool + ".pdf")]


def check_colvane(w, status):
    """Problems with Colvane's output: an empty list when it passes."""
    problems = []
    if status != w["pages"] % 256:
        problems.append(f"exit value {status}, expected {w['pages'] % 256}")
    outs = outputs(w, "colvane")
    total = 0
    for f in outs:
        cmd = ["qpdf", "--check", f]
        if w.get("password"):
            cmd.insert(1, "--password=" + w["password"])
        p = subprocess.run(cmd, capture_output=True, text=True)
        if p.returncode != 0:
            said = [l for l in (p.stdout + p.stderr).splitlines() if "WARNING" in l or "error" in l.lower()]
            problems.append(f"qpdf --check {os.path.basename(f)}: exit {p.returncode}: "
                            + (said[0] if said else "no message"))
        n = page_count(f, w.get("password"))
        total += n
        if w.get("split") and f != outs[-1] and n != w["split"]:
            problems.append(f"{os.path.basename(f)} has {n} pages")
    if total != w["pages"]:
        problems.append(f"{total} pages in {len(outs)} file(s), expected {w['pages']}")
    if w.get("password"):
        p = subprocess.run(["qpdf", "--password=" + w["password"], "--json=2", "--json-key=encrypt", outs[0]],
                           capture_output=True, text=True)
        try:
            e = json.loads(p.stdout)["encrypt"]
            got = (e["encrypted"], e["parameters"]["R"], e["parameters"]["bits"], e["parameters"]["method"])
        except (ValueError, KeyError, TypeError):
            got = None
        if got != (True, 3, 128, "RC4"):
            problems.append(f"not RC4-128 of revision 3: {got}")
    return problems


def check_peer(w, tool):
    outs = outputs(w, tool)
    total = sum(page_count(f, w.get("password")) for f in outs)
    return [] if total == w["pages"] else [f"{total} pages, expected {w['pages']}"]


def size_of(paths):
    return sum(os.path.getsize(p) for p in paths if os.path.exists(p))


def fresh_dir(w):
    shutil.rmtree(w["dir"], ignore_errors=True)
    os.makedirs(w["dir"])


def hyperfine(cmds, names, cwd, output=None):
    """Times each command once, in order; returns name -> seconds (None when it failed)."""
    with tempfile.NamedTemporaryFile("r", suffix=".json") as j:
        argv = ["hyperfine", "-N", "-i", "--style", "none", "--runs", "1", "--export-json", j.name]
        if output:
            argv += ["--output", output]
        for n, c in zip(names, cmds):
            argv += ["-n", n, shlex.join(c)]
        subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = json.load(j)
    return {r["command"]: r["times"][0] for r in data["results"]}


def fmt_time(t):
    return "—" if t is None else (f"{t * 1000:.0f} ms" if t < 10 else f"{t:.1f} s")


def fmt_mib(kib):
    return "—" if kib is None else f"{kib / 1024:.1f}"


def fmt_size(b):
    return "—" if not b else f"{b / 1e6:.1f}"


def fmt_ratio(r):
    return "—" if r is None else f"{r:.2f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--default-colvane", required=True)
    ap.add_argument("--colvane")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", help="comma-separated workload names (substrings)")
    ap.add_argument("--extra", action="append", default=[],
                    help="an argument added to every Colvane command (for example -k)")
    a = ap.parse_args()

    colvane = os.path.realpath(a.colvane or a.default_colvane)
    if not os.access(colvane, os.X_OK):
        sys.exit(f"no binary {colvane}: build it with cmake --build build/release")
    inp = os.path.join(a.dir, "inputs")
    out = os.path.join(a.dir, "outputs")
    os.makedirs(out, exist_ok=True)
    ws = workloads(inp, out, colvane)
    for w in ws:
        c = w["cmds"]["colvane"]
        c += [x for x in a.extra if x not in c]
    if a.only:
        keys = a.only.split(",")
        ws = [w for w in ws if any(k in w["name"] for k in keys)]
    tools = ["colvane", "mutool", "qpdf"]

    failed = False
    for w in ws:
        if w["pages"] is None:
            w["pages"] = source_pages(w)
        fresh_dir(w)
        w["inputBytes"] = size_of(w["inputs"])
        w["memory"], w["size"], w["times"] = {}, {}, {t: [] for t in tools + ["cat"]}
        for tool in tools:
            if tool not in w["cmds"]:
                continue
            status, kib, err = run_timed(w["cmds"][tool], w["dir"])
            w["memory"][tool] = kib
            w["size"][tool] = size_of(outputs(w, tool))
            problems = check_colvane(w, status) if tool == "colvane" else check_peer(w, tool)
            if problems:
                failed = failed or tool == "colvane"
                print(f"{w['name']}: {tool}: " + "; ".join(problems), file=sys.stderr)
                if tool == "colvane" and err.strip():
                    print("  " + err.strip().splitlines()[-1], file=sys.stderr)
        print(f"checked {w['name']}", file=sys.stderr)

    for r in range(a.runs):
        for w in ws:
            # The previous workload's outputs are flushed first, and the order of the tools
            # turns with the round, so that no tool always pays for the writeback.
            subprocess.run(["sync"])
            names = [t for t in tools if t in w["cmds"]]
            names = names[r % len(names):] + names[:r % len(names)]
            got = hyperfine([w["cmds"][t] for t in names], names, w["dir"])
            got.update(hyperfine([["cat", *w["inputs"]]], ["cat"], w["dir"],
                                 output=os.path.join(w["dir"], "cat.out")))
            for t, s in got.items():
                w["times"][t].append(s)
        print(f"round {r + 1} of {a.runs} done", file=sys.stderr)

    rows = []
    for w in ws:
        med = {t: statistics.median(v) if v else None for t, v in w["times"].items()}
        w["median"] = med
        peers = [med[t] for t in ("mutool", "qpdf") if med.get(t)]
        fastest = min(peers) if peers else None
        rows.append([
            w["name"],
            fmt_time(med["colvane"]), fmt_time(med["mutool"]), fmt_time(med["qpdf"]), fmt_time(med["cat"]),
            fmt_ratio(med["colvane"] / fastest if fastest and med["colvane"] else None),
            fmt_ratio(med["colvane"] / med["cat"] if med["cat"] and med["colvane"] else None),
            " / ".join(fmt_mib(w["memory"].get(t)) for t in tools),
            fmt_size(w["inputBytes"]),
            " / ".join(fmt_size(w["size"].get(t)) for t in tools),
            w["note"],
        ])
    header = ["workload", "Colvane", "mutool", "qpdf", "cat", "÷ fastest peer", "÷ cat",
              "peak MiB (C / m / q)", "inputs MB", "output MB (C / m / q)", "note"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]

    by = {w["name"]: w for w in ws}
    if "merge 200 small" in by and "merge 800 small" in by:
        growth = []
        for t in tools + ["cat"]:
            t2, t8 = by["merge 200 small"]["median"][t], by["merge 800 small"]["median"][t]
            growth.append(f"{t} {t8 / t2:.2f}" if t2 and t8 else f"{t} —")
        bytesRatio = by["merge 800 small"]["inputBytes"] / by["merge 200 small"]["inputBytes"]
        lines += ["", "Growth from 200 to 800 small inputs (time ratio; 4.00 is linear in the number of "
                  f"files, the 800 hold {bytesRatio:.2f} times the bytes of the 200): "
                  + ", ".join(growth) + "."]

    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    version = subprocess.run(["sh", "-c", "mutool -v 2>&1 | head -1; qpdf --version | head -1"],
                             capture_output=True, text=True).stdout.split("\n")
    stamp = (f"{datetime.date.today().isoformat()}, {os.cpu_count()} cores ({cpu}), "
             f"{a.runs} runs, medians; {version[0].strip()}, {version[1].strip()}")
    text = "\n".join([stamp, ""] + lines) + "\n"
    print(text)
    with open(os.path.join(a.dir, "results.md"), "w") as f:
        f.write(text)
    with open(os.path.join(a.dir, "results.json"), "w") as f:
        json.dump([{k: w[k] for k in ("name", "pages", "inputBytes", "memory", "size", "times", "median")}
                   for w in ws], f, indent=1)
    if failed:
        sys.exit("Colvane's output failed a check (see above)")


if __name__ == "__main__":
    main()
