"""Figures of a recognised page's rhythm bar by bar, beside the corpus scorer's whole-page ones.

One misread value shifts every later note of the page, so the scorer's note F1 falls for the rest of
the page although each bar after it may be read right. Here every bar of the recognised MIDI file is
placed on the truth on its own:

- bar-anchored note F1: a note counts when its pitch and its onset within its own bar are right. Each
  bar of the output is moved by the shift that puts most of its notes on the truth's, looked for
  near the shift of the bar before (so a bar cannot wander off to a like one far away); notes then
  match one to one on pitch and onset within the scorer's tolerance;
- the first drifting bar: the first bar (1-based, as the output's MIDI counts them) whose shift is
  not the shift of the first bar, i.e. before which timing went wrong; None when the page never
  drifts.

The output's bars are laid by its time signatures: the recogniser's MIDI gives every measure that
does not last its meter a time signature of its own. Standard library only.
"""

import bisect
from collections import Counter, defaultdict

TOLERANCE_Q = 0.05   # the scorer's onset tolerance, quarters
VOTE_GRID = 48       # shifts are voted for in 48ths of a quarter (finer than any printed value)
SEARCH_Q = 4.0       # how far beyond its own length a bar's notes are looked for in the truth, quarters
CANDIDATES = 4       # shifts with the most votes that are tried exactly


def bar_starts(smf, end_q):
    """Where the bars of a MIDI file start (quarters): each time signature lays its bars from its tick
    until the next one; the last bar ends at or after `end_q`."""
    sigs = {}
    for tick, num, den in smf.timesigs:
        sigs[smf.ticks_to_q(tick)] = (num, den)  # the last at a tick wins
    points = sorted(sigs.items()) or [(0.0, (4, 4))]
    if points[0][0] > 0:
        points.insert(0, (0.0, points[0][1]))
    starts = []
    for i, (at, (num, den)) in enumerate(points):
        length = num * 4.0 / den if num > 0 and den > 0 else 4.0
        until = points[i + 1][0] if i + 1 < len(points) else max(end_q, at + length)
        t = at
        while t < until - 1e-9:
            starts.append(t)
            t += length
    return starts


def _index(notes):
    by_pitch = defaultdict(list)
    for i, n in enumerate(notes):
        by_pitch[n["pitch"]].append((n["onset_q"], i))
    for lst in by_pitch.values():
        lst.sort()
    return by_pitch


def _near(by_pitch, pitch, lo, hi):
    lst = by_pitch.get(pitch, ())
    k = bisect.bisect_left(lst, (lo, -1))
    while k < len(lst) and lst[k][0] <= hi:
        yield lst[k]
        k += 1


def _matches(bar, by_pitch, used, shift):
    """(ref index, hyp index) pairs of the bar's notes moved by `shift`, one to one, nearest first."""
    taken = set()
    pairs = []
    for j, h in bar:
        target = h["onset_q"] - shift
        best = None
        for onset, i in _near(by_pitch, h["pitch"], target - TOLERANCE_Q, target + TOLERANCE_Q):
            if i in used or i in taken:
                continue
            if best is None or abs(onset - target) < abs(best[0] - target):
                best = (onset, i)
        if best is not None:
            taken.add(best[1])
            pairs.append((best[1], j))
    return pairs


def bar_scores(ref, hyp, starts, page_shift, per_bar=None):
    """(bar-anchored note F1, first drifting bar or None, bars) of the output notes `hyp` against
    `ref` (note dicts of the corpus's smf library), with the output's bars starting at `starts`; the
    first bar's shift is looked for from the page's global shift (quarters, as the scorer found it).
    `per_bar`, a list, gets (bar index, notes, notes matched) of every bar with notes."""
    if not ref or not hyp:
        return (1.0 if not ref and not hyp else 0.0), None, len(starts)
    by_pitch = _index(ref)
    bars = defaultdict(list)
    for j, h in enumerate(hyp):
        bars[max(0, bisect.bisect_right(starts, h["onset_q"] + 1e-9) - 1)].append((j, h))
    used = set()
    matched = 0
    shift = page_shift
    first = drift = None
    for b in sorted(bars):
        notes = sorted(bars[b], key=lambda e: (e[1]["onset_q"], e[1]["pitch"]))
        begin = starts[b] if b < len(starts) else notes[0][1]["onset_q"]
        end = starts[b + 1] if b + 1 < len(starts) else notes[-1][1]["onset_q"]
        reach = (end - begin) + SEARCH_Q
        votes = Counter()
        for _, h in notes:
            target = h["onset_q"] - shift
            for onset, i in _near(by_pitch, h["pitch"], target - reach, target + reach):
                if i not in used:
                    votes[round((h["onset_q"] - onset) * VOTE_GRID) / VOTE_GRID] += 1
        tried = [shift] + [s for s, _ in votes.most_common(CANDIDATES)]
        best, best_pairs = shift, _matches(notes, by_pitch, used, shift)
        for s in tried[1:]:
            pairs = _matches(notes, by_pitch, used, s)
            if len(pairs) > len(best_pairs) or (len(pairs) == len(best_pairs) and abs(s - shift) < abs(best - shift)):
                best, best_pairs = s, pairs
        if per_bar is not None:
            per_bar.append((b, len(notes), len(best_pairs)))
        if not best_pairs:
            continue
        shift = best
        used.update(i for i, _ in best_pairs)
        matched += len(best_pairs)
        if first is None:
            first = shift
        elif drift is None and abs(shift - first) > TOLERANCE_Q:
            drift = b + 1
    p = matched / len(hyp)
    r = matched / len(ref)
    return (round(2 * p * r / (p + r), 4) if p + r else 0.0), drift, len(starts)
