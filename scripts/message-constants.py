#!/usr/bin/env python3
"""The message codes and levels of the installed header include/mervane/mervane.h,
made from the library's one message table, src/entry/Messages.h.

  scripts/message-constants.py          rewrite the header's block of constants
  scripts/message-constants.py --check  exit 1 when the block differs from the table
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "src" / "entry" / "Messages.h"
HEADER = ROOT / "include" / "mervane" / "mervane.h"
BEGIN = "/* Message constants: made by scripts/message-constants.py from the library's\n"
END = "/* End of the message constants. */\n"
LEVELS = {"0": "MERVANE_LEVEL_WARNING", "1": "MERVANE_LEVEL_ERROR", "2": "MERVANE_LEVEL_INFO"}
ENTRY = re.compile(r"inline constexpr Message k(\w+)\{(\d+), (\d+), ")


def constant_name(name):
    """ResourceUnfound -> RESOURCE_UNFOUND"""
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", "_", name).upper()


def block():
    entries = ENTRY.findall(TABLE.read_text())
    if not entries:
        sys.exit(f"no message in {TABLE}")
    lines = [BEGIN,
             " * message table; do not edit. Each message's level and code as the callback\n",
             " * receives them (codes are shared by messages of one kind). */\n"]
    width = max(len(constant_name(name)) for name, _, _ in entries) + len("MERVANE_MSG__LEVEL") + 1
    for name, level, code in entries:
        stem = "MERVANE_MSG_" + constant_name(name)
        lines.append(f"#define {stem + '_LEVEL':<{width}} {LEVELS[level]}\n")
        lines.append(f"#define {stem + '_CODE':<{width}} {code}\n")
    lines.append(END)
    return "".join(lines)


def main():
    header = HEADER.read_text()
    start, end = header.find(BEGIN), header.find(END)
    if start < 0 or end < 0:
        sys.exit(f"{HEADER} has no block of message constants")
    made = header[:start] + block() + header[end + len(END):]
    if "--check" in sys.argv[1:]:
        if made != header:
            print(f"{HEADER} is not what {TABLE} gives: run scripts/message-constants.py", file=sys.stderr)
            return 1
        return 0
    HEADER.write_text(made)
    return 0


if __name__ == "__main__":
    sys.exit(main())
