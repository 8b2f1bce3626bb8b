#!/usr/bin/env python3
"""The speed figures and their aims in one run, one row each.

Every benchmark process runs pinned to one processor (taskset), with repetitions where a run is
short; a row gives the median. Absolute times mean something only on an otherwise idle machine:
on a busy one compare two builds with --baseline, which runs the same benchmark of both in turn
and prints new/old. The recognition row runs the public corpus through bench/recognition/corpus_bench.py.

  bench/speed_table.py --build build/bench [--pin CPU] [--only REGEX] [--no-corpus] [--fresh-clone]
  bench/speed_table.py --build build/bench --baseline OLD_BUILD   (ratios, same pin)
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


# figure, binary, benchmark filter, what is read, shown unit, aim (text), repetitions, group[,
# extra benchmark arguments]
# What is read: "time" (real time in the benchmark's unit), "cpu", "MB/s" (bytes processed),
# "counter:NAME", or "bigo" (the fitted growth of a family of sizes).
ROWS = [
    ("dense page draw at 100 %", "model_bench", "BM_DrawDensePage(/|$)", "time", "ms", "<= 8 ms", 5, "table"),
    ("a page to PNG, whole process", "app_bench", "BM_DensePageToPngProcess(/|$)", "time", "ms", "<= 100 ms", 1, "table"),
    ("ENF read in memory", "document_bench", "BM_ReadEnf(/|$)", "MB/s", "MB/s", ">= 1000 MB/s", 5, "table"),
    ("ENF write in memory", "document_bench", "BM_WriteEnf(/|$)", "MB/s", "MB/s", ">= 1000 MB/s", 5, "table"),
    ("SMF read in memory", "midi_bench", "BM_ReadSmf(/|$)", "MB/s", "MB/s", ">= 200 MB/s", 5, "table"),
    ("SMF read, first read of a process", "midi_bench", "BM_ReadSmf(/|$)", "counter:first-read-MB/s", "MB/s",
     ">= 200 MB/s", 1, "table"),
    ("smf-dump on a 50 MB file, time / midicsv", "app_bench", "BM_SmfDumpOf50MBFile(/|$)", "counter:cpu_vs_midicsv", "x",
     "<= 1.5x", 1, "table"),
    ("smf-dump on a 50 MB file, peak memory a note", "app_bench", "BM_SmfDumpOf50MBFile(/|$)", "counter:peak_B/note", "B",
     "<= 48 B", 1, "table"),
    ("start-up with a score to the window shown", "app_bench", "BM_StartupWithScoreToShownWindow(/|$)", "time", "ms",
     "<= 100 ms", 1, "table"),
    ("start-up floor: an empty Qt Widgets window shown", "app_bench", "BM_EmptyWidgetsWindowToShown(/|$)", "time",
     "ms", "", 1, "table"),
    ("start-up with a score / the floor, alternating runs", "app_bench", "BM_StartupWithScoreToShownWindow(/|$)",
     "counter:vs_floor", "x", "", 1, "table"),
    ("tools/convert start (no work)", "app_bench", "BM_ToolStartToUsage/convert(/|$)", "time", "ms", "<= 10 ms", 1, "table"),
    ("smf-dump start", "app_bench", "BM_ToolStartToUsage/smf_dump(/|$)", "time", "ms", "<= 3 ms", 1, "table"),
    ("enf-dump start", "app_bench", "BM_ToolStartToUsage/enf_dump(/|$)", "time", "ms", "<= 3 ms", 1, "table"),
    ("tools start floor: a C++ program printing its usage", "app_bench", "BM_ToolStartToUsage/floor_plain(/|$)", "time",
     "ms", "", 1, "table"),
    ("convert start floor: a Qt Gui program printing its usage", "app_bench", "BM_ToolStartToUsage/floor_qt_gui(/|$)",
     "time", "ms", "", 1, "table"),
    ("MIDI -> score, 64 bars", "conversion_bench", "BM_MidiToScoreByBars/64(/|$)", "time", "ms", "linear", 3, "table"),
    ("MIDI -> score, 256 bars", "conversion_bench", "BM_MidiToScoreByBars/256(/|$)", "time", "ms", "linear", 3, "table"),
    ("MIDI -> score, 1024 bars", "conversion_bench", "BM_MidiToScoreByBars/1024(/|$)", "time", "ms", "linear", 3, "table"),
    ("MIDI -> score, fitted growth", "conversion_bench", "BM_MidiToScoreByBars", "bigo", "", "N", 1, "table"),
    ("1 M notes inserted in random order", "midi_bench", "BM_InsertNotesInRandomOrder/1000000(/|$)", "time", "ms",
     "<= 2000 ms", 1, "table"),
    ("notes in random order, fitted growth (125 k .. 1 M)", "midi_bench", "BM_InsertNotesInRandomOrder", "bigo", "",
     "N log N", 1, "table"),
    ("follow: note-on and note-off handled", "view_bench", "BM_FollowNoteOnAndOff(/|$)", "time", "ms", "<= 0.5 ms", 5,
     "table"),
    # Each repetition builds a fresh exporter whose first export touches fresh memory: run long
    # enough that the steady exports decide.
    ("NIFF export", "niff_bench", "BM_ExportDenseScore6b(/|$)", "MB/s", "MB/s", ">= 100 MB/s", 3, "table",
     ["--benchmark_min_time=3"]),
    # Figures no note has reported yet.
    ("drag move of a column", "view_bench", "BM_ColumnDragMove(/|$)", "time", "ms", "", 5, "more"),
    ("drag move of a slur handle", "view_bench", "BM_SlurHandleDragMove(/|$)", "time", "ms", "", 5, "more"),
    ("margin drag in Page Setup, 220 px", "dialogs_bench", "BM_MarginDrag/220(/|$)", "time", "us", "", 5, "more"),
    ("margin drag in Page Setup, 600 px", "dialogs_bench", "BM_MarginDrag/600(/|$)", "time", "us", "", 5, "more"),
    ("bar-line finding", "recognition_bench", "BM_FindBarlines(/|$)", "time", "ms", "", 5, "more"),
    ("signs at stave starts (choral page)", "recognition_bench", "BM_StaveStartSignsChoralPage(/|$)", "time", "ms", "", 5,
     "more"),
    ("marks between staves (piano page)", "recognition_bench", "BM_MarkScanPianoPage(/|$)", "time", "ms", "", 5, "more"),
    ("inter-stave scan (piano page)", "recognition_bench", "BM_InterStaveScanPianoPage(/|$)", "time", "ms", "", 5, "more"),
    ("a drifting 400-dpi scan turned level", "recognition_bench", "BM_TurnScanPageLevel(/|$)", "time", "ms", "", 5, "more"),
    ("zoom change of the image pane", "imaging_bench", "BM_PaneZoomChange(/|$)", "time", "ms", "", 5, "more"),
    ("Save As of 32 pages", "recognition_bench", "BM_SaveAsMergesListedPages/32(/|$)", "time", "ms", "", 3, "more"),
    ("a PDF page (dense page printed)", "view_bench", "BM_PrintDensePageToPdf(/|$)", "time", "ms", "", 5, "more"),
    ("64 console strips built", "playback_ui_bench", "BM_BuildStripPane(/|$)", "time", "ms", "< 100 ms", 5, "more"),
    ("a strip inserted and removed (64)", "playback_ui_bench", "BM_InsertAndRemoveStrip(/|$)", "time", "ms", "< 5 ms", 5,
     "more"),
    ("graphical controllers painted (100 + 100)", "playback_ui_bench", "BM_PaintConsoleControls/0(/|$)", "time", "ms",
     "< 2 ms", 5, "more"),
]


def find_binary(build, name):
    for p in (build / "bench").rglob(name):
        if p.is_file() and os.access(p, os.X_OK):
            return p
    return None


def run_benchmark(binary, flt, repetitions, pin, extra):
    """The JSON report of one benchmark process (None when it could not run)."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = Path(f.name)
    command = [str(binary), "--benchmark_filter=" + flt, "--benchmark_out=" + str(out), "--benchmark_out_format=json"]
    command += extra
    if repetitions > 1:
        command += ["--benchmark_repetitions=%d" % repetitions, "--benchmark_report_aggregates_only=true"]
    if pin is not None:
        command = ["taskset", "-c", str(pin)] + command
    env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    try:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=1800)
        with open(out) as fh:
            return json.load(fh)
    except (OSError, ValueError, subprocess.TimeoutExpired):
        return None
    finally:
        out.unlink(missing_ok=True)


def pick(report, what):
    """The row's value from a report: the median aggregate when there are repetitions, else the
    median over the runs; (value, note)."""
    if not report:
        return None, "did not run"
    benches = report.get("benchmarks", [])
    errors = [b.get("error_message") for b in benches if b.get("error_occurred")]
    if errors:
        return None, errors[0]
    if what == "bigo":
        for b in benches:
            if b.get("aggregate_name") == "BigO" or b.get("name", "").endswith("_BigO"):
                return None, "%s (RMS %.0f %%)" % (b.get("big_o", "?"), 100 * next(
                    (r.get("rms", 0) for r in benches if r.get("name", "").endswith("_RMS")), 0))
        return None, "no fit"
    medians = [b for b in benches if b.get("aggregate_name") == "median"]
    runs = medians or [b for b in benches if b.get("run_type", "iteration") == "iteration"]
    if not runs:
        return None, "no run"

    def value(b):
        if what == "time":
            return b["real_time"]
        if what == "cpu":
            return b["cpu_time"]
        if what == "MB/s":
            return b.get("bytes_per_second", 0) / 1e6
        if what.startswith("counter:"):
            return b.get(what[len("counter:"):])
        return None

    values = [v for v in (value(b) for b in runs) if v is not None]
    if not values:
        return None, "no value"
    note = runs[0].get("label", "")
    return statistics.median(values), note


def convert_unit(value, time_unit, unit):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    if unit in ("ms", "us", "s") and time_unit in scale:
        return value * scale[time_unit] / scale[unit]
    return value


def row_value(build, row, pin, cache):
    figure, binary_name, flt, what, unit, aim, reps = row[:7]
    extra = row[8] if len(row) > 8 else []
    binary = find_binary(build, binary_name)
    if not binary:
        return None, "no %s in %s" % (binary_name, build)
    key = (str(binary), flt, reps, tuple(extra))
    if key not in cache:
        cache[key] = run_benchmark(binary, flt, reps, pin, extra)
    value, note = pick(cache[key], what)
    if value is not None and what in ("time", "cpu"):
        benches = cache[key].get("benchmarks", [])
        value = convert_unit(value, benches[0].get("time_unit", "ns") if benches else "ns", unit)
    return value, note


def fmt(value, unit):
    if value is None:
        return ""
    if abs(value) >= 100:
        return "%.0f %s" % (value, unit)
    if abs(value) >= 10:
        return "%.1f %s" % (value, unit)
    return "%.3g %s" % (value, unit)


def corpus_row(build, pin):
    convert = build / "tools" / "convert" / "convert"
    if not convert.exists():
        return "no convert tool in %s" % build
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = Path(f.name)
    command = [sys.executable, str(ROOT / "bench" / "recognition" / "corpus_bench.py"), "--convert", str(convert),
               "--json", str(out)]
    if pin is not None:
        command += ["--pin", str(pin)]
    try:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
        with open(out) as fh:
            pages = json.load(fh)["pages"]
    except (OSError, ValueError, KeyError, subprocess.TimeoutExpired):
        return "corpus_bench did not run"
    finally:
        out.unlink(missing_ok=True)
    seconds = [p["seconds"] for p in pages if p.get("exit") == 0]
    if not seconds:
        return "no page recognised"
    over = sum(1 for s in seconds if s > 0.3)
    # Pages with lyrics: the vocal categories.
    vocal = [p["seconds"] for p in pages if p.get("exit") == 0 and re.search("choral|voice", p.get("category", ""))]
    other = [p["seconds"] for p in pages if p.get("exit") == 0 and not re.search("choral|voice", p.get("category", ""))]
    text = "median %.3f s, max %.3f s, %d of %d pages over 0.3 s" % (
        statistics.median(seconds), max(seconds), over, len(seconds))
    if vocal and other:
        text += "; median with lyrics (vocal) %.3f s, without %.3f s" % (statistics.median(vocal),
                                                                          statistics.median(other))
    return text


def fresh_clone_row():
    """`./dev test` of a fresh clone of HEAD on two jobs, without the compiler cache."""
    work = Path(tempfile.mkdtemp(prefix="qv-fresh-clone."))
    try:
        subprocess.run(["git", "clone", "-q", str(ROOT), str(work / "src")], check=True, timeout=600)
        env = dict(os.environ, QV_JOBS="2", CCACHE_DISABLE="1")
        done = subprocess.run(["./dev", "test"], cwd=work / "src", env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=3 * 3600)
        lines = [l for l in done.stdout.decode(errors="replace").splitlines() if l.startswith("build:")]
        tests = [l for l in done.stdout.decode(errors="replace").splitlines() if "tests passed" in l]
        return "; ".join(lines + tests) or "exit %d" % done.returncode
    except (OSError, subprocess.SubprocessError) as e:
        return "did not run: %s" % e
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", type=Path, default=ROOT / "build" / "bench", help="the build folder (QV_BENCH=ON)")
    ap.add_argument("--baseline", type=Path, help="an older build folder: print new/old ratios instead")
    ap.add_argument("--pin", type=int, default=None, metavar="CPU", help="the processor (default: the last one)")
    ap.add_argument("--only", default=None, metavar="REGEX", help="only the rows whose figure matches")
    ap.add_argument("--no-corpus", action="store_true", help="leave out the recognition row (about 2 minutes)")
    ap.add_argument("--fresh-clone", action="store_true",
                    help="also time ./dev test of a fresh clone on 2 jobs without the compiler cache (half an hour)")
    args = ap.parse_args()

    pin = args.pin
    if pin is None and shutil.which("taskset"):
        pin = (os.cpu_count() or 1) - 1
    if pin is not None and not shutil.which("taskset"):
        print("speed_table: --pin needs taskset", file=sys.stderr)
        return 2
    rows = [r for r in ROWS if not args.only or re.search(args.only, r[0])]
    print("pinned to processor %s; medians; build %s%s" % (
        pin, args.build, "" if not args.baseline else ", against " + str(args.baseline)))
    cache, base_cache = {}, {}
    group = None
    for row in rows:
        if row[7] != group:
            group = row[7]
            print()
            print("%-52s %16s %14s  %s" % ("figure" if group == "table" else "figure (not reported before)",
                                           "now" if not args.baseline else "new / old", "aim", "note"))
        value, note = row_value(args.build, row, pin, cache)
        if row[3] == "bigo":
            shown, note = note, ""
        elif args.baseline:
            old, _ = row_value(args.baseline, row, pin, base_cache)
            shown = "%.2f" % (value / old) if value is not None and old else ""
        else:
            shown = fmt(value, row[4])
        print("%-52s %16s %14s  %s" % (row[0], shown, row[5], note), flush=True)
    if not args.no_corpus and (not args.only or re.search(args.only, "one page recognised")):
        print()
        print("%-52s %s" % ("one page recognised, whole process, public corpus", corpus_row(args.build, pin)))
        print("%-52s %s" % ("", "aim: every page <= 0.3 s"))
    if args.fresh_clone:
        print()
        print("%-52s %s" % ("fresh clone ./dev test on 2 jobs, no compiler cache", fresh_clone_row()))
        print("%-52s %s" % ("", "aim: <= 15 min"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
