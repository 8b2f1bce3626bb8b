#!/usr/bin/env python3
"""Seconds per corpus page, whole process, and the same pages read by a second convert.

Every page of omr-corpus goes through `convert PAGE OUT.mid --page-order 1` (with the corpus
bench's page image and turn), pinned to one core, `--repeat` times; the page's figure is the median.
With `--baseline OLD_CONVERT` each page is read by the old tool and the new one in turn (so that both
see the same load), the table gives both and their ratio, and the ENF and MIDI each tool writes are
compared byte for byte: a speed change must not change what is recognised. The summary splits the
pages with lyrics (choral and voice-piano) from the others, per page, per note and per stave, so
that a cost growing faster than the work shows.

  page_seconds.py [--convert NEW] [--baseline OLD] [--pin CPU] [--repeat N] [--only REGEX] [--cpu] [--least]
                  [--limit SECONDS] [--show-check-pages] [--json OUT.json]

Pages of the check part are listed only with --show-check-pages; the summary counts every page.
Exit status 1 when an output differs or a page fails. Standard library only.
"""

import argparse
import filecmp
import json
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import corpus_bench  # noqa: E402  (same folder: page list, turns, check part)


def timed(command, env, cpu):
    """Wall seconds of the process, or with `cpu` its user and system seconds (less swayed by other
    work on a loaded machine, blind to waiting)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return (used if cpu else wall), done


def page_command(convert, page, out, extra):
    command = [str(convert), page["image"], str(out)] + extra
    if page["rotate"]:
        command += ["--rotate", str(page["rotate"])]
    return command


def run_page(page, tools, pin, repeat, work, cpu, least):
    """{tool name: median seconds}, the names of outputs that differ, and an error or None."""
    env = dict(corpus_bench.os.environ, QT_QPA_PLATFORM="offscreen")
    prefix = ["taskset", "-c", str(pin)] if pin is not None else []
    seconds = {name: [] for name in tools}
    for _ in range(repeat):
        for name, convert in tools.items():
            out = Path(work) / ("%s.%s.mid" % (page["id"], name))
            s, done = timed(prefix + page_command(convert, page, out, ["--page-order", "1"]), env, cpu)
            if done.returncode != 0:
                lines = done.stderr.decode(errors="replace").strip().splitlines()
                return {}, [], "%s: %s" % (name, lines[-1] if lines else "exit %d" % done.returncode)
            seconds[name].append(s)
    differs = []
    if len(tools) == 2:
        for name, convert in tools.items():
            out = Path(work) / ("%s.%s.enf" % (page["id"], name))
            done = subprocess.run(page_command(convert, page, out, []), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, env=env)
            if done.returncode != 0:
                return {}, [], "%s enf: exit %d" % (name, done.returncode)
        for ext in ("mid", "enf"):
            a, b = (Path(work) / ("%s.%s.%s" % (page["id"], name, ext)) for name in tools)
            if not filecmp.cmp(a, b, shallow=False):
                differs.append(ext)
    pick = min if least else statistics.median
    return {name: pick(v) for name, v in seconds.items()}, differs, None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--corpus", type=Path, default=corpus_bench.default_corpus())
    ap.add_argument("--convert", type=Path, default=corpus_bench.default_convert())
    ap.add_argument("--baseline", type=Path, help="an older convert: timed in turn, outputs compared")
    ap.add_argument("--pin", type=int, default=None, metavar="CPU", help="run every process on this core (taskset)")
    ap.add_argument("--repeat", type=int, default=3, help="runs per page and tool; the median is kept")
    ap.add_argument("--only", default=None, metavar="REGEX")
    ap.add_argument("--least", action="store_true", help="keep a page's fastest run instead of the median")
    ap.add_argument("--cpu", action="store_true", help="CPU seconds (user + system) instead of wall seconds")
    ap.add_argument("--limit", type=float, default=0.3, help="the aim: pages over it are counted")
    ap.add_argument("--show-check-pages", action="store_true")
    ap.add_argument("--json", type=Path)
    args = ap.parse_args()
    if not args.corpus or not (args.corpus / "index.csv").exists():
        print("page_seconds: no omr-corpus (give --corpus)", file=sys.stderr)
        return 2
    tools = {"new": args.convert}
    if args.baseline:
        tools = {"old": args.baseline, "new": args.convert}
    for name, tool in tools.items():
        if not tool or not Path(tool).exists():
            print("page_seconds: no %s convert tool" % name, file=sys.stderr)
            return 2
    pages = corpus_bench.load_pages(args.corpus)
    if args.only:
        pages = [p for p in pages if re.search(args.only, p["id"])]

    work = tempfile.mkdtemp(prefix="page_seconds.")
    rows, bad = [], []
    try:
        for page in pages:
            seconds, differs, error = run_page(page, tools, args.pin, max(1, args.repeat), work, args.cpu, args.least)
            rows.append(dict(id=page["id"], part=page["part"], lyrics=page["lyrics"], notes=page["notes"],
                             staves=page["staves"], seconds=seconds, differs=differs, error=error))
            if error or differs:
                bad.append(page["id"])
    finally:
        shutil.rmtree(work, ignore_errors=True)

    names = list(tools)
    head = "%-44s %-5s" % ("page", "part") + "".join(" %7s" % n for n in names)
    print(head + ("   ratio  output" if len(names) == 2 else ""))
    hidden = 0
    for r in sorted(rows, key=lambda r: r["id"]):
        if r["part"] == "check" and not args.show_check_pages:
            hidden += 1
            continue
        line = "%-44s %-5s" % (r["id"], r["part"])
        if r["error"]:
            print(line + "  " + r["error"])
            continue
        line += "".join(" %7.3f" % r["seconds"][n] for n in names)
        if len(names) == 2:
            line += "  %6.3f  %s" % (r["seconds"]["new"] / r["seconds"]["old"],
                                     ("differs: " + ",".join(r["differs"])) if r["differs"] else "same")
        print(line)
    if hidden:
        print("(%d pages of the check part counted only in the summary)" % hidden)
    print()
    for n in names:
        v = [r["seconds"][n] for r in rows if not r["error"]]
        if v:
            print("%s: pages %d, seconds median %.3f max %.3f, over %.2f s: %d" % (
                n, len(v), statistics.median(v), max(v), args.limit, sum(1 for s in v if s > args.limit)))
    # Whether the cost follows the work: pages with lyrics hold many small boxes between the staves,
    # which once were compared pair by pair. Per note and per stave they should cost what other
    # pages cost.
    for n in names:
        for label, want in (("with lyrics", True), ("without lyrics", False)):
            g = [r for r in rows if not r["error"] and r["lyrics"] == want]
            if not g:
                continue
            per_note = [1000 * r["seconds"][n] / r["notes"] for r in g if r["notes"]]
            per_stave = [1000 * r["seconds"][n] / r["staves"] for r in g if r["staves"]]
            print("%s, %s: pages %d, seconds median %.3f, ms a note %.2f, ms a stave %.1f, notes a page %d" % (
                n, label, len(g), statistics.median(r["seconds"][n] for r in g),
                statistics.median(per_note) if per_note else 0, statistics.median(per_stave) if per_stave else 0,
                statistics.median(r["notes"] for r in g)))
    if len(names) == 2:
        ratios = [r["seconds"]["new"] / r["seconds"]["old"] for r in rows if not r["error"]]
        if ratios:
            print("new/old: median %.3f, min %.3f, max %.3f" % (statistics.median(ratios), min(ratios), max(ratios)))
        print("outputs differing or failed: %d%s" % (len(bad), (": " + " ".join(bad)) if bad else ""))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"tools": {n: str(t) for n, t in tools.items()}, "pin": args.pin, "repeat": args.repeat, "cpu": args.cpu, "least": args.least,
                       "pages": rows}, f, indent=1)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
