#!/usr/bin/env python3
"""Checks that every code sample of a guide is code that the build compiles.

usage: check_doc_samples.py GUIDE EXAMPLES_DIR

Each ```cpp block of GUIDE must equal, line for line, one marked region of a main.cpp under
EXAMPLES_DIR: the lines between "// [doc:NAME]" and "// [/doc:NAME]". Both sides are compared
without their common indentation and without blank lines at their ends. Each ```cmake block must
appear as consecutive lines of a CMakeLists.txt under EXAMPLES_DIR. A guide without any cpp
block, or a region opened and not closed (or closed and not opened), fails as well.

Exit status 0 when every block is found, 1 otherwise (each failure named on stderr).
"""
import pathlib
import re
import sys

OPEN = re.compile(r"^\s*// \[doc:([\w-]+)\]\s*$")
CLOSE = re.compile(r"^\s*// \[/doc:([\w-]+)\]\s*$")
FENCE = re.compile(r"^```(\w*)\s*$")


def normalise(lines):
    """The lines without blank lines at either end and without their common indentation."""
    lines = [line.rstrip() for line in lines]
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    indent = min((len(l) - len(l.lstrip(" ")) for l in lines if l), default=0)
    return [l[indent:] for l in lines]


def regions(path, errors):
    """The marked regions of one source file: {name: [lines]}."""
    found, open_name, body, open_line = {}, None, [], 0
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        opened, closed = OPEN.match(line), CLOSE.match(line)
        if opened:
            if open_name:
                errors.append(f"{path}:{number}: region {opened.group(1)} opens inside region {open_name}")
            open_name, body, open_line = opened.group(1), [], number
        elif closed:
            if closed.group(1) != open_name:
                errors.append(f"{path}:{number}: region {closed.group(1)} closes but was not opened")
            else:
                if open_name in found:
                    errors.append(f"{path}:{number}: region {open_name} is marked twice")
                found[open_name] = normalise(body)
            open_name = None
        elif open_name:
            body.append(line)
    if open_name:
        errors.append(f"{path}:{open_line}: region {open_name} is never closed")
    return found


def blocks(guide):
    """The fenced blocks of the guide: [(language, first line number, [lines])]."""
    result, language, body, start = [], None, [], 0
    for number, line in enumerate(guide.read_text(encoding="utf-8").splitlines(), 1):
        fence = FENCE.match(line)
        if language is None and fence:
            language, body, start = fence.group(1), [], number
        elif language is not None and line.strip() == "```":
            result.append((language, start, normalise(body)))
            language = None
        elif language is not None:
            body.append(line)
    if language is not None:
        result.append((language, start, None))
    return result


def contains(haystack, needle):
    n = len(needle)
    return any(haystack[i:i + n] == needle for i in range(len(haystack) - n + 1))


def check(guide, examples):
    errors = []
    sources = {}
    for path in sorted(examples.glob("**/main.cpp")):
        for name, lines in regions(path, errors).items():
            sources[f"{path.relative_to(examples)}:{name}"] = lines
    cmake_files = [normalise(p.read_text(encoding="utf-8").splitlines()) for p in sorted(examples.glob("**/CMakeLists.txt"))]

    found = blocks(guide)
    if not any(language == "cpp" for language, _, _ in found):
        errors.append(f"{guide}: no ```cpp block")
    for language, start, lines in found:
        where = f"{guide}:{start}"
        if lines is None:
            errors.append(f"{where}: block never closed")
        elif not lines:
            errors.append(f"{where}: empty block")
        elif language == "cpp" and lines not in sources.values():
            errors.append(f"{where}: cpp block starting \"{lines[0]}\" is no marked region of {examples}/**/main.cpp")
        elif language == "cmake" and not any(contains(f, lines) for f in cmake_files):
            errors.append(f"{where}: cmake block starting \"{lines[0]}\" is in no {examples}/**/CMakeLists.txt")
    return errors


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    errors = check(pathlib.Path(argv[1]), pathlib.Path(argv[2]))
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
