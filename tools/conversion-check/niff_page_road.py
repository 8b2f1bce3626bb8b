#!/usr/bin/env python3
"""Recognised corpus pages through NIFF: how much of a page's music survives a NIFF round trip.

Every page of omr-corpus is recognised with `convert PAGE P.enf` (rotated as corpus_bench.py
does), then played directly (P.enf -> P.mid) and through NIFF (P.enf -> P.nif -> P.back.enf ->
P.back.mid). A pitched note (any channel but 10) of the direct MIDI counts as kept when the
NIFF road plays its key at the same onset on a sixteenth-note grid.

The development part is listed page by page, lowest first; the check part only as its sum, so
that nobody tunes the NIFF code on its pages.

  niff_page_road.py [--corpus DIR] [--convert TOOL] [--work DIR] [--only REGEX] [-j N]

Standard library only.
"""

import argparse
import collections
import os
import re
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench" / "recognition"))
import corpus_bench as cb  # noqa: E402

GRID = 4  # onsets per quarter note: sixteenths
DRUMS = 9


def pitched_onsets(path):
    """(key, onset in sixteenths) of every sounding note-on of a standard MIDI file, channel 10 left out."""
    data = Path(path).read_bytes()
    if data[:4] == b"RIFF":  # RIFF MIDI: the SMF stands in the "data" chunk
        at = data.find(b"data")
        data = data[at + 8:] if at >= 0 else b""
    if data[:4] != b"MThd":
        raise ValueError(f"{path} is not a MIDI file")
    division = struct.unpack(">H", data[12:14])[0] or 480
    notes = collections.Counter()
    pos = 8 + struct.unpack(">I", data[4:8])[0]
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack(">I", data[pos + 4:pos + 8])[0]
        track, pos = data[pos + 8:pos + 8 + size], pos + 8 + size
        if kind != b"MTrk":
            continue
        i, time, status = 0, 0, 0
        while i < len(track):
            delta = 0
            while i < len(track):
                b = track[i]
                i += 1
                delta = (delta << 7) | (b & 0x7F)
                if not b & 0x80:
                    break
            time += delta
            if i >= len(track):
                break
            if track[i] & 0x80:
                status = track[i]
                i += 1
            if status in (0xFF, 0xF0, 0xF7):
                if status == 0xFF:
                    i += 1  # meta type
                length = 0
                while i < len(track):
                    b = track[i]
                    i += 1
                    length = (length << 7) | (b & 0x7F)
                    if not b & 0x80:
                        break
                i += length
                continue
            size_of = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
            args = track[i:i + size_of]
            i += size_of
            if status & 0xF0 == 0x90 and len(args) == 2 and args[1] > 0 and status & 0x0F != DRUMS:
                notes[(args[0], (time * GRID + division // 2) // division)] += 1
    return notes


def run(convert, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([str(convert), *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)


def one_page(page, convert, work):
    """(page, (notes direct, kept through NIFF, notes through NIFF) or None, why not)."""
    w = Path(work) / page["id"]
    enf, mid, nif, back, back_mid = (w.with_suffix(s) for s in (".enf", ".mid", ".nif", ".back.enf", ".back.mid"))
    steps = [
        ([page["image"], enf] + (["--rotate", str(page["rotate"])] if page["rotate"] else []), "not recognised"),
        ([enf, mid], "no MIDI"),
        ([enf, nif], "no NIFF"),
        ([nif, back], "NIFF not read"),
        ([back, back_mid], "no MIDI of the score read back"),
    ]
    for args, why in steps:
        if run(convert, *args).returncode:
            return page, None, why
    direct, through = pitched_onsets(mid), pitched_onsets(back_mid)
    return page, (sum(direct.values()), sum((direct & through).values()), sum(through.values())), ""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--corpus", type=Path, default=cb.default_corpus(), help="the omr-corpus folder")
    ap.add_argument("--convert", type=Path, default=cb.default_convert(), help="the convert tool")
    ap.add_argument("--work", type=Path, default=None, help="keep the ENF, NIFF and MIDI files here")
    ap.add_argument("--only", default=None, metavar="REGEX", help="only the pages whose id matches")
    ap.add_argument("-j", "--jobs", type=int, default=1, help="pages in parallel")
    a = ap.parse_args()
    if not a.corpus or not a.convert:
        ap.error("omr-corpus or the convert tool not found; give --corpus and --convert")

    pages = cb.load_pages(a.corpus)
    if a.only:
        pages = [p for p in pages if re.search(a.only, p["id"])]
    temp = None
    if a.work is None:
        temp = tempfile.TemporaryDirectory(prefix="niff-road-")
        a.work = Path(temp.name)
    a.work.mkdir(parents=True, exist_ok=True)

    totals = {"dev": [0, 0, 0], "check": [0, 0, 0]}
    failed = {"dev": 0, "check": 0}
    rows = []
    with ThreadPoolExecutor(max(1, a.jobs)) as ex:
        for page, fig, why in ex.map(lambda p: one_page(p, a.convert, a.work), pages):
            part = page["part"]
            if fig is None:
                failed[part] += 1
                if part == "dev":
                    print(f"{page['id']:45s} {why}")
                continue
            for i in range(3):
                totals[part][i] += fig[i]
            if part == "dev":
                rows.append((fig[1] / fig[0] if fig[0] else 1.0, page["id"], fig))
    print(f"{'page':45s} {'notes':>6s} {'kept':>6s}")
    for share, page_id, (n, kept, back) in sorted(rows):
        print(f"{page_id:45s} {n:6d} {kept:6d} {100 * share:6.1f} %  (played through NIFF {back})")
    for part, (n, kept, back) in totals.items():
        print(f"{part}: {kept} of {n} = {100 * kept / max(n, 1):.1f} %  (played through NIFF {back}; "
              f"{failed[part]} pages not through)")
    if temp:
        temp.cleanup()


if __name__ == "__main__":
    main()
