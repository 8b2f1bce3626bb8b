#!/usr/bin/env python3
"""How much of the program is wired through process-wide state, by library folder.

Install points (read from the sources under src/): a line that hands a process-wide registry its
value. The registries are the namespace-scope functions named install... declared in src/ headers
(installModelHooks, installMessageBoxes, ...); a line counts when it calls one, passes one to a
scoped installer (platform::ScopedHooks, ScopedInstall), or makes an object of a scoped alias
(`using ScopedClock = ScopedService<Clock, installClock>`). The installers' own declarations and
definitions do not count. "undo" lines are those of them that put a saved value back or clear the
registry (the argument is a previous value, nullptr or {}).

Writable globals (read from the built libraries' object files, so build first): data and bss
symbols of src/'s libraries, less the compiler's (guard variables, vtables, type info) and the
statics that std and Qt templates instantiate in our files. Namespace-scope and class statics
("globals") and function-local statics ("locals") are told apart by their mangled names. An
inline variable or a static of an inline function is one object however many files hold it. A
const object the program builds at start-up (a const QString, say) lives in bss too and is
counted.

  tools/wiring-count/wiring_count.py [--build build/release] [--list]

Standard library and binutils' nm only.
"""

import argparse
import collections
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SRC = ROOT / "src"

INSTALLER_DECLARATION = re.compile(r"^(?:[\w:<>]+[\s*&]+)+(install[A-Z]\w*)\s*\(")
SCOPED_ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=\s*Scoped\w*<[^;]*\b(install[A-Z]\w*)\s*>")
# Guard variables, vtables, type info, the personality reference, and the statics that std and Qt
# templates instantiate in our files.
COMPILER_SYMBOL = re.compile(r"^(_ZGV|_ZTV|_ZTI|_ZTS|DW\.ref\.|\.L|_ZZ?NK?St|_ZSt|_ZZ?N9__gnu_cxx|_ZZ?N9QtPrivate|_ZZN\d+QMetaTypeId)")
WRITABLE_SECTION = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")


def folder_of(path):
    """The library folder a source file belongs to: the nearest folder with a CMakeLists.txt."""
    d = path.parent
    while d != SRC and not (d / "CMakeLists.txt").exists():
        d = d.parent
    return d.relative_to(ROOT).as_posix()


def code_lines(path):
    """The file's lines with comments and string literals blanked, line numbers kept."""
    text = path.read_text(errors="replace")
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return [re.sub(r"//.*", "", line) for line in text.split("\n")]


def install_points():
    files = sorted(p for p in SRC.rglob("*") if p.suffix in (".h", ".hpp", ".inc", ".cpp"))
    lines = {p: code_lines(p) for p in files}
    installers, aliases = set(), set()
    for p, text in lines.items():
        if p.suffix == ".cpp":
            continue
        for line in text:
            if m := INSTALLER_DECLARATION.match(line):
                installers.add(m.group(1))
            if m := SCOPED_ALIAS.match(line):
                aliases.add(m.group(1))
    if not installers:
        return []
    call = re.compile(r"\b(?:\w+::)*(" + "|".join(sorted(installers)) + r")\b")
    scoped = re.compile(r"\b(?:\w+::)*(" + "|".join(sorted(aliases)) + r")\s+\w+\s*[{(]") if aliases else None
    points = []
    for p, text in lines.items():
        for number, line in enumerate(text, 1):
            if SCOPED_ALIAS.match(line) or INSTALLER_DECLARATION.match(line):
                continue
            m = call.search(line)
            if m:
                rest = line[m.end():]
                undo = re.match(r"\s*\(\s*(m_previous\w*|previous\w*|nullptr|\{\})\s*\)", rest) is not None
                points.append((p, number, m.group(1), undo))
            elif scoped and (m := scoped.search(line)):
                points.append((p, number, m.group(1), False))
    return points


def object_files(build):
    """The object files of src/'s libraries with their library folder."""
    base = build / "src"
    for o in sorted(base.rglob("*.o")):
        parts = o.relative_to(base).parts
        if "CMakeFiles" not in parts:
            continue
        yield o, "src/" + "/".join(parts[: parts.index("CMakeFiles")])


def writable_globals(build):
    objects = dict(object_files(build))
    found, shared = [], set()
    names = list(objects)
    for start in range(0, len(names), 64):
        batch = [str(o) for o in names[start : start + 64]]
        out = subprocess.run(["nm", "-f", "sysv", "--defined-only", *batch], capture_output=True, text=True).stdout
        folder = None
        for row in out.splitlines():
            if row.startswith("Symbols from "):
                folder = objects[Path(row[len("Symbols from ") :].rstrip(":"))]
                continue
            cells = [c.strip() for c in row.split("|")]
            if folder is None or len(cells) < 7 or cells[3] != "OBJECT":
                continue
            name, kind, section = cells[0], cells[2], cells[6]
            if not WRITABLE_SECTION.match(section) or section.startswith(".data.rel.ro") or COMPILER_SYMBOL.match(name):
                continue
            # Weak and unique symbols are one object over all files; local ones are one per file.
            if kind in ("V", "W", "u", "D", "B"):
                if name in shared:
                    continue
                shared.add(name)
            found.append((folder, name, name.startswith("_ZZ")))
    return found


def demangled(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines() if out else names


def table(title, header, rows, totals):
    print(title)
    print("| folder | " + " | ".join(header) + " |")
    print("|---" * (len(header) + 1) + "|")
    for folder, values in rows:
        print(f"| {folder} | " + " | ".join(str(v) for v in values) + " |")
    print("| all | " + " | ".join(str(v) for v in totals) + " |")
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build/release", help="the build folder whose objects are read")
    ap.add_argument("--list", action="store_true", help="list every install point and writable global")
    args = ap.parse_args()
    build = (ROOT / args.build) if not Path(args.build).is_absolute() else Path(args.build)

    points = install_points()
    by_folder = collections.defaultdict(lambda: [0, 0, set()])
    for p, _, _, undo in points:
        row = by_folder[folder_of(p)]
        row[1 if undo else 0] += 1
        row[2].add(p)
    rows = [(f, [r[0], r[1], len(r[2])]) for f, r in sorted(by_folder.items())]
    files = {p for p, *_ in points}
    outside = {p for p in files if not folder_of(p).startswith("src/app")}
    table("Install points (lines of src/)", ["install", "undo", "files"], rows,
          [sum(r[0] for _, r in rows), sum(r[1] for _, r in rows), len(files)])
    print(f"{len(files)} files, {len(outside)} of them outside src/app\n")

    if not (build / "src").is_dir():
        print(f"no build in {build}: writable globals not counted (build first, or pass --build)")
        return 1
    symbols = writable_globals(build)
    counts = collections.defaultdict(lambda: [0, 0])
    for folder, _, local in symbols:
        counts[folder][1 if local else 0] += 1
    rows = [(f, [c[0], c[1], c[0] + c[1]]) for f, c in sorted(counts.items())]
    g, l = sum(c[0] for c in counts.values()), sum(c[1] for c in counts.values())
    table(f"Writable globals (objects of {build.relative_to(ROOT) if build.is_relative_to(ROOT) else build})",
          ["globals", "locals", "all"], rows, [g, l, g + l])

    if args.list:
        print("Install points:")
        for p, number, name, undo in points:
            print(f"  {p.relative_to(ROOT)}:{number}: {name}{' (undo)' if undo else ''}")
        print("Writable globals:")
        for (folder, _, local), shown in zip(symbols, demangled([s[1] for s in symbols])):
            print(f"  {folder}: {'local ' if local else ''}{shown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
