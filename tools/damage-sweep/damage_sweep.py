#!/usr/bin/env python3
"""One-spot damages of our own scores: does a damaged file ever crash, hang or lose music in silence?

Two scores are made with tools/convert: a midi-corpus file converted into a score, and a recognised
omr-corpus page (of the development part only). Each is written as ENF and as NIFF; in copies of
each file one byte at a time is set to FF (every STEP-th byte, 97 by default), and every copy is
opened as the program opens it: an ENF copy is read, made into MIDI and its first page drawn (at a
small zoom); a NIFF copy is imported into a score, which is then made into MIDI.

Each copy ends in one of:
  crash      a signal, or a sanitizer report when the tool was built with them
  hang       no end within the time limit
  refused    a non-zero exit with a message
  warned     opened, with a message on stderr
  same       opened without a word, the same notes in the score and played the same
  changed    opened without a word, every note in the score, some of them played otherwise
  fewer      opened without a word, every note in the score, fewer of them sounding (a tie now
             joining two of them, notes of one key meeting in one channel)
  lost       opened without a word, fewer notes in the score
A sound reader has no crash, no hang and no lost. Notes in the score are its 'not~' records as
tools/enf-dump lists them; notes played are the note-ons tools/smf-dump lists (every channel),
each with its channel, key and tick.

  damage_sweep.py [--convert TOOL] [--midi FILE] [--page ID] [--step N] [--timeout S] [-j N] [--work DIR]
                  [--formats enf,nif] [--verbose]

Standard library only.
"""

import argparse
import collections
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench" / "recognition"))
import corpus_bench as cb  # noqa: E402

OUTCOMES = ("crash", "hang", "refused", "warned", "same", "changed", "fewer", "lost")
DEFAULT_MIDI = "pianobooster--04-FrereJacques.mid"
SMF_DUMP = None  # lists a MIDI file's events (tools/smf-dump)
ENF_DUMP = None  # lists a score's records (tools/enf-dump)


def run(convert, args, timeout):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        p = subprocess.run([str(convert), *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, ""
    return p.returncode, p.stderr.decode(errors="replace")


def notes_of(mid):
    """(channel, key, tick) of every note-on of a MIDI file, counted."""
    dump = subprocess.run([str(SMF_DUMP), str(mid)], stdout=subprocess.PIPE, check=True).stdout.decode()
    notes = collections.Counter()
    for line in dump.splitlines():
        f = line.split()
        if len(f) >= 6 and f[1] == "note-on":  # "384  note-on   ch  3  key  52  vel 105  -> 768"
            notes[(f[3], f[5], f[0])] += 1
    return notes


def score_notes(enf):
    """The note records of a score file."""
    dump = subprocess.run([str(ENF_DUMP), str(enf)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    return sum(1 for line in dump.stdout.decode(errors="replace").splitlines() if " not~ " in line)


def opened(convert, file, work, timeout):
    """(exit code or None, stderr, score file, MIDI file) of opening a file as the program does."""
    mid = work / (file.name + ".mid")
    if file.suffix == ".enf":
        code, err = run(convert, [file, mid], timeout)
        if code == 0:
            code, more = run(convert, [file, work / (file.name + ".png"), "--zoom", "10"], timeout)
            err += more
        return code, err, file, mid
    score = work / (file.name + ".enf")
    code, err = run(convert, [file, score], timeout)
    if code == 0:
        code, more = run(convert, [score, mid], timeout)
        err += more
    return code, err, score, mid


def make(convert, args, timeout):
    code, err = run(convert, args, timeout)
    if code != 0:
        raise SystemExit("damage_sweep: convert %s failed: %s" % (" ".join(map(str, args)), err.strip()))


def outcome(convert, damaged, reference, timeout, work):
    """(outcome, message) of one damaged copy; `reference` holds the undamaged file's notes in the
    score and played."""
    code, err, score, mid = opened(convert, damaged, work, timeout)
    if code is None:
        return "hang", ""
    if code < 0 or code >= 128 or "Sanitizer" in err or "runtime error:" in err:
        return "crash", err.strip().splitlines()[0] if err.strip() else "signal %d" % -code
    if code != 0:
        return "refused", err.strip().splitlines()[-1] if err.strip() else "(exit %d, no message)" % code
    if err.strip():
        return "warned", err.strip().splitlines()[0]
    in_score, played = score_notes(score), notes_of(mid)
    if in_score < reference[0]:
        return "lost", "%d of %d notes in the score" % (in_score, reference[0])
    if sum(played.values()) < sum(reference[1].values()):
        return "fewer", "%d of %d notes played" % (sum(played.values()), sum(reference[1].values()))
    return ("same" if played == reference[1] else "changed"), ""


def sweep(convert, original, step, timeout, jobs, work):
    data = original.read_bytes()
    code, err, score, mid = opened(convert, original, work, timeout)
    if code != 0:
        raise SystemExit("damage_sweep: %s does not open: %s" % (original, err.strip()))
    reference = (score_notes(score), notes_of(mid))
    positions = range(step - 1, len(data), step)

    def one(at):
        own = work / ("at%06d" % at)
        own.mkdir(exist_ok=True)
        damaged = own / original.name
        copy = bytearray(data)
        copy[at] = 0xFF
        damaged.write_bytes(bytes(copy))
        result = outcome(convert, damaged, reference, timeout, own)
        shutil.rmtree(own, ignore_errors=True)
        return at, result

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(one, positions))
    return reference[0], results


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--convert", type=Path, default=cb.default_convert())
    ap.add_argument("--midi", help="midi-corpus file (default %s)" % DEFAULT_MIDI, default=DEFAULT_MIDI)
    ap.add_argument("--page", help="omr-corpus page id of the development part (default: the first clean piano page)")
    ap.add_argument("--step", type=int, default=97)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("-j", type=int, default=3)
    ap.add_argument("--work", type=Path)
    ap.add_argument("--formats", default="enf,nif", help="the damaged files' formats, of enf and nif")
    ap.add_argument("--verbose", action="store_true", help="list every copy that is not refused or the same")
    a = ap.parse_args()
    global SMF_DUMP, ENF_DUMP

    # Beside convert in its build (a sanitizer build may hold convert alone), else the release one.
    def tool(name):
        beside = a.convert.parent.parent / name / name
        return beside if beside.exists() else ROOT / "build" / "release" / "tools" / name / name

    SMF_DUMP, ENF_DUMP = tool("smf-dump"), tool("enf-dump")
    corpus = cb.default_corpus()
    if not a.convert or not corpus or not SMF_DUMP.exists() or not ENF_DUMP.exists():
        raise SystemExit("damage_sweep: needs build/release/tools/convert/convert, smf-dump and enf-dump, and ../shared")
    pages = [p for p in cb.load_pages(corpus) if p["part"] == "dev"]
    if a.page:
        pages = [p for p in pages if p["id"] == a.page]
        if not pages:
            raise SystemExit("damage_sweep: %s is no page of the development part" % a.page)
    else:
        pages = [p for p in pages if p["kind"] == "clean" and p["category"] == "piano"] or pages
    page = pages[0]
    work = a.work or Path(tempfile.mkdtemp(prefix="damage-sweep-"))
    work.mkdir(parents=True, exist_ok=True)

    sources = []
    midi_enf = work / "midi.enf"
    make(a.convert, [corpus.parent / "midi-corpus" / a.midi, midi_enf], a.timeout)
    sources.append(("%s" % a.midi, midi_enf))
    page_enf = work / "page.enf"
    make(a.convert, [page["image"], page_enf, *(["--rotate", page["rotate"]] if page["rotate"] else [])], 600)
    sources.append(("page %s" % page["id"], page_enf))
    for _, enf in list(sources):
        nif = enf.with_suffix(".nif")
        make(a.convert, [enf, nif], a.timeout)
        sources.append((None, nif))

    print("%-44s %6s %6s %s" % ("file", "bytes", "notes", " ".join("%7s" % o for o in OUTCOMES)))
    bad = 0
    for i, (label, path) in enumerate(sources):
        label = label or sources[i - 2][0]
        if path.suffix[1:] not in a.formats.split(","):
            continue
        notes, results = sweep(a.convert, path, a.step, a.timeout, a.j, work)
        counts = collections.Counter(r[0] for _, r in results)
        print("%-44s %6d %6d %s" % ("%s (%s)" % (label, path.suffix[1:].upper()), path.stat().st_size, notes,
                                     " ".join("%7d" % counts[o] for o in OUTCOMES)), flush=True)
        for at, (kind, message) in results:
            if kind in ("crash", "hang", "lost") or (a.verbose and kind not in ("refused", "same")):
                print("    byte %d: %s %s" % (at, kind, message))
        bad += counts["crash"] + counts["hang"] + counts["lost"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
