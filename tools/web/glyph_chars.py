#!/usr/bin/env python3
"""Writes every character the game's texts use, for the font subset of the
browser build: the characters of the given text files (the localisation
tables and the word sheet), plus printable ASCII for what players type and
the numbers the game shows. One line of UTF-8, in code-point order.

usage: glyph_chars.py OUT FILE...
"""
import sys


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    chars = {chr(c) for c in range(0x20, 0x7F)}
    # The ellipsis and the quotation marks the engine itself may show.
    chars.update("\u2026\u2018\u2019\u201c\u201d")
    for path in argv[2:]:
        with open(path, encoding="utf-8") as f:
            chars.update(f.read())
    text = "".join(sorted(c for c in chars if c.isprintable() and c != "\ufeff"))
    with open(argv[1], "w", encoding="utf-8") as out:
        out.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
