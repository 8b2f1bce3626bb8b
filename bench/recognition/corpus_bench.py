#!/usr/bin/env python3
"""Recognition of the whole public corpus, page by page, as a user gets it.

Every page of omr-corpus goes through `convert PAGE OUT.mid --page-order 1` (the main input
page-300-g4.tif, or page-400-g4.tif for a scan-like copy made only at 400 dpi; pages engraved
landscape stand sideways in their image and get `--rotate 90`) and is scored by the corpus's own
scorer. Printed: note F1, onset F1, duration accuracy, the bar-anchored note F1 and the first bar
where timing drifts (bar_scores.py), the share of measures whose voices add up to their time
signature as the recogniser judged them itself (convert's --layout, no truth needed) and seconds per
page, then the medians (and lowest page) by engraver, category, clean against scan-like, and for the
check part and the development part.

The check part is a third of the pieces chosen by a salted hash of the piece's name (a scan-like
copy belongs to its clean page's piece). Rules are developed on the development part only; the
check part judges them, so its pages are shown only as medians unless --show-check-pages is given.

  corpus_bench.py [-j N] [--part dev|check|all] [--only REGEX] [--json OUT.json] [--csv OUT.csv]
  corpus_bench.py --pin CPU ...        one page at a time on one core (taskset): the seconds to quote
  corpus_bench.py --compare OLD.json NEW.json   per-page changes and medians of two runs

Standard library only.
"""

import argparse
import csv
import hashlib
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import bar_scores

ROOT = Path(__file__).resolve().parents[2]


def piece_of(page_id):
    """The clean page a scan-like copy was made from: the id without its -scan-<kind> suffix."""
    return page_id.split("-scan-")[0]


# The check part is drawn anew whenever the corpus grows, so that no rule was tuned on its pages:
# the salt names the corpus it was drawn for.
CHECK_PART_SALT = "omr-corpus-329:"


def in_check_part(page_id):
    piece = piece_of(page_id)
    return int(hashlib.sha256((CHECK_PART_SALT + piece).encode()).hexdigest()[:8], 16) % 3 == 0


def engraver_of(text):
    """'LilyPond 2.24.1 (Debian)' -> 'LilyPond'."""
    return text.split()[0] if text else "?"


def default_corpus():
    shared = [Path(os.environ["QV_SHARED_DIR"])] if os.environ.get("QV_SHARED_DIR") else []
    for c in shared + [ROOT / ".." / "shared", ROOT / ".." / ".." / "shared"]:
        if (c / "omr-corpus" / "index.csv").exists():
            return (c / "omr-corpus").resolve()
    return None


def default_convert():
    for build in ("release", "bench"):
        tool = ROOT / "build" / build / "tools" / "convert" / "convert"
        if tool.exists():
            return tool
    return None


def upright_turn(corpus, page_id):
    """Clockwise degrees that stand the page upright. A page engraved on landscape paper (its source
    sets one) is stored turned a quarter counter-clockwise in its portrait image."""
    source = corpus / "pages" / piece_of(page_id) / "source.ly"
    try:
        return 90 if "'landscape" in source.read_text(errors="replace") else 0
    except OSError:
        return 0


# The corpus's choral and voice-piano pages carry lyrics under their staves; no other category does.
LYRICS_CATEGORIES = ("choral", "voice-piano")


def page_size(folder):
    """(notes, staves) of a page from its ground truth; 0 where a file is missing."""
    notes = staves = 0
    try:
        notes = int(json.loads((folder / "meta.json").read_text()).get("notes_on_page") or 0)
    except (OSError, ValueError):
        pass
    try:
        staves = sum(int(s.get("staves") or 0) for s in json.loads((folder / "gt.layout.json").read_text())["systems"])
    except (OSError, ValueError, KeyError, TypeError):
        pass
    return notes, staves


def load_pages(corpus):
    pages = []
    with open(corpus / "index.csv", newline="") as f:
        for row in csv.DictReader(f):
            page_id = row["id"]
            folder = corpus / "pages" / page_id
            notes, staves = page_size(folder)
            image = folder / "page-300-g4.tif"
            if not image.exists():
                image = folder / "page-400-g4.tif"
            pages.append({
                "id": page_id,
                "category": row["category"],
                "engraver": engraver_of(row["engraver"]),
                "kind": "scan" if row["degradation"] else "clean",
                "part": "check" if in_check_part(page_id) else "dev",
                "image": str(image),
                "dpi": 300 if image.name.startswith("page-300") else 400,
                "rotate": upright_turn(corpus, page_id),
                "truth": str(folder / "gt.csv"),
                "lyrics": row["category"] in LYRICS_CATEGORIES,
                "notes": notes,
                "staves": staves,
            })
    return pages


def load_corpus_smf(corpus):
    """The corpus's own MIDI reader (its scorer's library), so that both sides are read alike."""
    sys.path.insert(0, str(corpus / "tools" / "lib"))
    import smf
    return smf


def measures_adding_up(layout_file):
    """(measures judged, measures whose voices add up) over the systems of convert's --layout file;
    None where the file holds no such counts."""
    try:
        with open(layout_file) as f:
            systems = json.load(f).get("systems", [])
    except (OSError, ValueError):
        return None
    judged = [s for s in systems if "measures" in s and "measures_adding_up" in s]
    if not judged:
        return None
    return sum(s["measures"] for s in judged), sum(s["measures_adding_up"] for s in judged)


def score_bars(smf, truth_mid, out_mid, page_shift):
    """The bar-anchored figures of one page (bar_scores.py)."""
    ref_smf, hyp_smf = smf.read(truth_mid), smf.read(out_mid)
    ref, hyp = smf.note_rows(ref_smf), smf.note_rows(hyp_smf)
    end = max((n["onset_q"] + n["duration_q"] for n in hyp), default=0.0)
    return bar_scores.bar_scores(ref, hyp, bar_scores.bar_starts(hyp_smf, end), page_shift)


def run_page(page, convert, scorer, smf, work, pin):
    out = Path(work) / (page["id"] + ".mid")
    layout = Path(work) / (page["id"] + ".layout.json")
    command = [str(convert), page["image"], str(out), "--page-order", "1", "--layout", str(layout)]
    if page["rotate"]:
        command += ["--rotate", str(page["rotate"])]
    if pin is not None:
        command = ["taskset", "-c", str(pin)] + command
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    result = dict(page, seconds=round(seconds, 3), exit=done.returncode,
                  note_f1=0.0, onset_f1=0.0, dur_acc=0.0, seq_f1=0.0, pc_f1=0.0, n_ref=None, n_hyp=0,
                  bar_f1=0.0, drift_bar=None, bars=0, measures=0, measures_adding_up=0)
    if done.returncode != 0 or not out.exists():
        lines = done.stderr.decode(errors="replace").strip().splitlines()
        result["error"] = lines[-1] if lines else "exit %d" % done.returncode
        return result
    counts = measures_adding_up(layout)
    if counts:
        result["measures"], result["measures_adding_up"] = counts
    scored = Path(work) / (page["id"] + ".json")
    s = subprocess.run([sys.executable, str(scorer), page["truth"], str(out), "--json", str(scored), "--quiet"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if s.returncode != 0 or not scored.exists():
        result["error"] = "scorer: " + s.stderr.decode(errors="replace").strip()[-200:]
        return result
    with open(scored) as f:
        score = json.load(f)
    for key in ("note_f1", "onset_f1", "dur_acc", "seq_f1", "pc_f1", "n_ref", "n_hyp"):
        result[key] = score.get(key, result[key])
    try:
        result["bar_f1"], result["drift_bar"], result["bars"] = score_bars(
            smf, str(Path(page["truth"]).with_name("gt.mid")), str(out), float(score.get("shift_q", 0.0)))
    except (smf.MidiError, OSError, ValueError) as e:
        result["error"] = "bar scores: %s" % e
    return result


def median(values):
    return statistics.median(values) if values else float("nan")


def adding_up(r):
    """The share of the page's measures whose voices add up; None where convert judged none."""
    return r["measures_adding_up"] / r["measures"] if r.get("measures") else None


def drift_median(members):
    """The median first drifting bar; a page that never drifts counts as drifting after its end."""
    return median([r["drift_bar"] if r.get("drift_bar") else float("inf") for r in members])


def drift_text(bar):
    return "none" if bar is None or bar == float("inf") else "%d" % bar


def share_text(share):
    return "-" if share is None or share != share else "%.3f" % share


GROUPS = (
    ("engraver", lambda r: r["engraver"]),
    ("category", lambda r: r["category"]),
    ("clean/scan", lambda r: r["kind"]),
    ("part", lambda r: r["part"]),
)


def group_figures(members):
    """The medians of a group of pages: note F1, onset F1, duration, bar-anchored F1, first drifting
    bar, share of measures adding up."""
    shares = [a for a in (adding_up(r) for r in members) if a is not None]
    return (median([r["note_f1"] for r in members]), median([r["onset_f1"] for r in members]),
            median([r["dur_acc"] for r in members]), median([r.get("bar_f1", 0.0) for r in members]),
            drift_median(members), median(shares) if shares else None)


def group_rows(results, show_check_pages):
    """(title, label, count, figures, lowest page, its F1) for every group (figures: group_figures). The
    lowest page of a group is named only when it lies in the development part (or check pages are shown)."""
    rows = []
    for title, key in GROUPS:
        groups = {}
        for r in results:
            groups.setdefault(key(r), []).append(r)
        for label in sorted(groups):
            members = groups[label]
            low = min(members, key=lambda r: r["note_f1"])
            visible = [r for r in members if show_check_pages or r["part"] == "dev"]
            low_dev = min(visible, key=lambda r: r["note_f1"]) if visible else None
            rows.append((title, label, len(members), group_figures(members),
                         low_dev["id"] if low_dev else "(check part)", low_dev["note_f1"] if low_dev else low["note_f1"]))
    return rows


FIGURES_HEAD = "%7s %7s %7s %7s %6s %7s" % ("F1", "onset", "dur", "bar F1", "drift", "add up")


def figures_text(f):
    f1, onset, dur, bar_f1, drift, share = f
    return "%7.3f %7.3f %7.3f %7.3f %6s %7s" % (f1, onset, dur, bar_f1, drift_text(drift), share_text(share))


def print_report(results, show_check_pages, out=sys.stdout):
    shown = [r for r in results if show_check_pages or r["part"] == "dev"]
    hidden = len(results) - len(shown)
    print("%-44s %-9s %-14s %-5s %6s %6s %6s %6s %5s %6s %7s" % (
        "page", "engraver", "category", "part", "F1", "onset", "dur", "bar F1", "drift", "add up", "seconds"), file=out)
    for r in sorted(shown, key=lambda r: r["id"]):
        note = "  " + r["error"] if r.get("error") else ""
        print("%-44s %-9s %-14s %-5s %6.3f %6.3f %6.3f %6.3f %5s %6s %7.3f%s" % (
            r["id"], r["engraver"], r["category"], r["part"], r["note_f1"], r["onset_f1"], r["dur_acc"],
            r.get("bar_f1", 0.0), drift_text(r.get("drift_bar")), share_text(adding_up(r)), r["seconds"], note), file=out)
    if hidden:
        print("(%d pages of the check part are shown only in the medians)" % hidden, file=out)
    print(file=out)
    print("(medians; drift: the first bar where timing drifts, none when most pages keep time to their end;"
          " add up: the share of measures whose voices add up to their time signature, as the recogniser judged)",
          file=out)
    print("%-11s %-14s %5s %s  %s" % ("group", "", "pages", FIGURES_HEAD, "lowest (dev part)"), file=out)
    for title, label, n, figures, low, low_f1 in group_rows(results, show_check_pages):
        print("%-11s %-14s %5d %s  %s %.3f" % (title, label, n, figures_text(figures), low, low_f1), file=out)
    for part in ("dev", "check"):
        members = [r for r in results if r["part"] == part]
        for kind in ("clean", "scan"):
            sub = [r for r in members if r["kind"] == kind]
            if sub:
                print("%-11s %-14s %5d %s" % (part, kind, len(sub), figures_text(group_figures(sub))), file=out)
    seconds = [r["seconds"] for r in results]
    at300 = [r["seconds"] for r in results if r["dpi"] == 300]
    failed = [r["id"] for r in results if r.get("error")]
    print(file=out)
    print("pages %d, seconds per page median %.3f max %.3f (300 dpi: median %.3f max %.3f), failed %d%s" % (
        len(results), median(seconds), max(seconds) if seconds else 0, median(at300), max(at300) if at300 else 0,
        len(failed), (": " + " ".join(failed)) if failed and show_check_pages else ""), file=out)


def compare(old_file, new_file, show_check_pages, threshold):
    with open(old_file) as f:
        old = {r["id"]: r for r in json.load(f)["pages"]}
    with open(new_file) as f:
        new = {r["id"]: r for r in json.load(f)["pages"]}
    both = sorted(set(old) & set(new))
    print("%-44s %-5s %7s %7s %7s   %-13s %-13s %s" % ("page", "part", "old F1", "new F1", "change", "onset old/new",
                                                    "bar F1", "drift"))
    hidden = 0
    for page_id in both:
        a, b = old[page_id], new[page_id]
        delta = b["note_f1"] - a["note_f1"]
        if (abs(delta) < threshold and abs(b["onset_f1"] - a["onset_f1"]) < threshold and
                abs(b.get("bar_f1", 0.0) - a.get("bar_f1", 0.0)) < threshold):
            continue
        if b["part"] == "check" and not show_check_pages:
            hidden += 1
            continue
        print("%-44s %-5s %7.3f %7.3f %+7.3f   %.3f/%.3f   %.3f/%.3f   %s/%s" % (
            page_id, b["part"], a["note_f1"], b["note_f1"], delta, a["onset_f1"], b["onset_f1"], a.get("bar_f1", 0.0),
            b.get("bar_f1", 0.0), drift_text(a.get("drift_bar")), drift_text(b.get("drift_bar"))))
    if hidden:
        print("(%d pages of the check part changed; shown only in the medians)" % hidden)
    print()
    print("%-11s %-14s %5s %9s %9s %8s %9s %9s %7s %7s" % ("group", "", "pages", "old F1", "new F1", "change",
                                                           "old bar", "new bar", "old add", "new add"))
    old_rows = {(t, l): f for t, l, n, f, *_ in group_rows([old[i] for i in both], True)}
    for title, label, n, f, *_ in group_rows([new[i] for i in both], True):
        before = old_rows.get((title, label), (float("nan"),) * 6)
        print("%-11s %-14s %5d %9.3f %9.3f %+8.3f %9.3f %9.3f %7s %7s" % (
            title, label, n, before[0], f[0], f[0] - before[0], before[3], f[3], share_text(before[5]), share_text(f[5])))
    for part in ("dev", "check"):
        for kind in ("clean", "scan"):
            ids = [i for i in both if new[i]["part"] == part and new[i]["kind"] == kind]
            if ids:
                a = group_figures([old[i] for i in ids])
                b = group_figures([new[i] for i in ids])
                print("%-11s %-14s %5d %9.3f %9.3f %+8.3f %9.3f %9.3f %7s %7s" % (
                    part, kind, len(ids), a[0], b[0], b[0] - a[0], a[3], b[3], share_text(a[5]), share_text(b[5])))
    sa = [old[i]["seconds"] for i in both]
    sb = [new[i]["seconds"] for i in both]
    print("seconds per page median %.3f -> %.3f, max %.3f -> %.3f" % (median(sa), median(sb), max(sa), max(sb)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--corpus", type=Path, default=default_corpus(), help="the omr-corpus folder")
    ap.add_argument("--convert", type=Path, default=default_convert(), help="the convert tool")
    ap.add_argument("-j", "--jobs", type=int, default=1, help="pages in parallel (not for the seconds)")
    ap.add_argument("--pin", type=int, default=None, metavar="CPU",
                    help="one page at a time on this core (taskset): seconds worth quoting")
    ap.add_argument("--part", choices=("dev", "check", "all"), default="all", help="which part of the corpus to run")
    ap.add_argument("--only", default=None, metavar="REGEX", help="only the pages whose id matches")
    ap.add_argument("--show-check-pages", action="store_true", help="also list the check part's pages one by one")
    ap.add_argument("--json", type=Path, help="write every page's figures (input of --compare)")
    ap.add_argument("--csv", type=Path, help="write every page's figures as CSV")
    ap.add_argument("--keep", type=Path, help="keep the MIDI and score files in this folder")
    ap.add_argument("--compare", nargs=2, type=Path, metavar=("OLD.json", "NEW.json"),
                    help="per-page changes and medians of two runs; nothing is run")
    ap.add_argument("--threshold", type=float, default=0.005, help="smallest change --compare lists")
    args = ap.parse_args()

    if args.compare:
        compare(args.compare[0], args.compare[1], args.show_check_pages, args.threshold)
        return 0
    if not args.corpus or not (args.corpus / "index.csv").exists():
        print("corpus_bench: no omr-corpus (give --corpus)", file=sys.stderr)
        return 2
    if not args.convert or not args.convert.exists():
        print("corpus_bench: no convert tool (build it, or give --convert)", file=sys.stderr)
        return 2
    if args.pin is not None and not shutil.which("taskset"):
        print("corpus_bench: --pin needs taskset", file=sys.stderr)
        return 2
    scorer = args.corpus / "tools" / "score-omr.py"
    smf = load_corpus_smf(args.corpus)
    pages = load_pages(args.corpus)
    if args.part != "all":
        pages = [p for p in pages if p["part"] == args.part]
    if args.only:
        pages = [p for p in pages if re.search(args.only, p["id"])]
    if not pages:
        print("corpus_bench: no page to run", file=sys.stderr)
        return 2

    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="corpus_bench."))
    work.mkdir(parents=True, exist_ok=True)
    try:
        jobs = 1 if args.pin is not None else max(1, args.jobs)
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            results = list(pool.map(lambda p: run_page(p, args.convert, scorer, smf, work, args.pin), pages))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    print_report(results, args.show_check_pages)
    run = {"convert": str(args.convert), "jobs": jobs, "pin": args.pin, "pages": results}
    if args.json:
        with open(args.json, "w") as f:
            json.dump(run, f, indent=1)
    if args.csv:
        keys = ["id", "engraver", "category", "kind", "part", "dpi", "rotate", "note_f1", "onset_f1", "dur_acc",
                "seq_f1", "pc_f1", "n_ref", "n_hyp", "bar_f1", "drift_bar", "bars", "measures", "measures_adding_up", "seconds",
                "exit", "error"]
        with open(args.csv, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=keys, extrasaction="ignore")
            w.writeheader()
            w.writerows(results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
