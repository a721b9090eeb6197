"""The trade file's layout for the benchmarks' generated archives. The members come from the
module's one table of them (source/TradeFileFormat.h), each found there by its side and field,
so that their names stand in one place.
"""
import pathlib
import re

HEADER = pathlib.Path(__file__).resolve().parents[3] / "source" / "TradeFileFormat.h"
ROW = re.compile(r'\{"(\w+)", Kind::k\w+, Side::k(\w+), Field::k(\w+)\}')


def members():
    """(name, side, field) of every member, in the order the plugin writes them, as
    (the member's name, "Local" | "Remote" | "Trade", "Player" | "Products" | ...)."""
    rows = ROW.findall(HEADER.read_text(encoding="utf-8"))
    if len(rows) != 14:
        raise RuntimeError("%s: found %d members, not 14" % (HEADER, len(rows)))
    return rows


MEMBERS = members()


def trade_object(values):
    """One trade object as the plugin writes it, from its opening to its closing brace, without a
    line end after it. `values` maps (side, field) to the value as it stands in the file."""
    lines = ['\t\t"%s": %s' % (name, values[(side, field)]) for name, side, field in MEMBERS]
    return "\t{\n" + ",\n".join(lines) + "\n\t}"
