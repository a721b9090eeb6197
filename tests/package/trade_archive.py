"""The trades of a folder of trade files, read straight from the JSON: what the program's
answers are checked against."""

import json
from pathlib import Path


def trade_guids(folder: Path) -> list[str]:
    guids = []
    for path in sorted(Path(folder).glob("TradeDate_*.json")):
        document = json.loads(path.read_text(encoding="utf-8"))
        for trade in document if isinstance(document, list) else [document]:
            guids.append(trade["TradeGuid"])
    return guids
