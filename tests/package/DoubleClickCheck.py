"""The Windows download double-clicked by a player, under Wine: in a new prefix whose user profile
name has accented and CJK letters, the zip unpacked into a folder whose path is not ASCII, the
trade files in that user's host data folder (%APPDATA%\\bakkesmod\\bakkesmod\\data\\Barterquill).
The program is started there with no arguments in a console of its own, as Explorer starts it,
with BROWSER set to a recorder. It must find the archive, write the page into the user's own
folder (not the data folder), hand the page's path to the recorder, and end its wait for Enter
when its input ends. The page must hold every trade of the archive.

Two starts: through new_console (a console of its own, its text kept and printed here), and
through `start /wait`, Wine's own way to open a program in a new console window.

usage: DoubleClickCheck.py ZIP ARCHIVE_FOLDER SCRATCH RECORDER_EXE NEW_CONSOLE_EXE
"""

import shutil
import sys
from pathlib import Path, PureWindowsPath

sys.path.insert(0, str(Path(__file__).parent))
from trade_archive import has_non_ascii, trade_guids  # noqa: E402
from wine_player import WinePlayer  # noqa: E402

USER = "Zoë李"
FOLDER = "Spieler Zoë 李"


# A C: path as this process reaches it inside the prefix.
def unix_path(player: WinePlayer, windows: str) -> Path:
    path = PureWindowsPath(windows)
    if path.drive.upper() != "C:":
        raise ValueError(f"not on C: {windows}")
    return player.prefix / "drive_c" / Path(*path.parts[1:])


def check_opened(player: WinePlayer, record: Path, expected: list[str], data_before: set[str],
                 how: str) -> list[str]:
    problems = []
    if not record.is_file():
        return [f"{how}: the recorder was never started"]
    opened = record.read_text(encoding="utf-8").splitlines()
    if len(opened) != 1:
        return [f"{how}: the recorder was given {opened}, not one page"]
    page_name = PureWindowsPath(opened[0])
    documents = PureWindowsPath(player.windows_path(player.profile / "Documents"))
    if page_name.parent != documents / "Barterquill" or page_name.name != "trades-report.html":
        problems.append(f"{how}: the page is {page_name}, not in {documents}\\Barterquill")
    page = unix_path(player, opened[0])
    if not page.is_file():
        return problems + [f"{how}: the recorder was given {opened[0]}, which does not exist"]
    text = page.read_text(encoding="utf-8")
    missing = [guid for guid in expected if guid not in text]
    if missing:
        problems.append(f"{how}: the page lacks the trades {missing}")
    data_after = {p.name for p in player.host_data.iterdir()}
    if data_after != data_before:
        problems.append(f"{how}: the data folder changed: {sorted(data_after ^ data_before)}")
    return problems


def main(zip_path: Path, archive: Path, scratch: Path, recorder: Path, new_console: Path) -> int:
    expected = trade_guids(archive)
    if not expected or not has_non_ascii(archive):
        print(f"{archive} holds no trade with a non-ASCII label: not the archive this test is for")
        return 1
    problems = []
    with WinePlayer(scratch / "wine", USER) as player:
        home = player.unpack(zip_path, player.profile / "Downloads" / FOLDER)
        program = home / "barterquill-trades.exe"
        shutil.copytree(archive, player.host_data)
        data_before = {p.name for p in player.host_data.iterdir()}
        tools = player.profile / "Werkzeug 工具"
        tools.mkdir()
        shutil.copy(recorder, tools / "browser-recorder.exe")
        shutil.copy(new_console, tools / "new-console.exe")
        record = tools / "opened.txt"
        player.env["BROWSER"] = player.windows_path(tools / "browser-recorder.exe")
        player.env["BROWSER_RECORD"] = player.windows_path(record)
        page = player.profile / "Documents" / "Barterquill" / "trades-report.html"

        console = tools / "console.txt"
        started = player.wine([player.windows_path(tools / "new-console.exe"),
                               player.windows_path(console), player.windows_path(program)],
                              cwd=home, timeout=300)
        said = console.read_text(encoding="utf-8", errors="replace") if console.is_file() else ""
        print(f"--- the console of {player.windows_path(program)}, double-clicked ---")
        print(said)
        print("--- end of the console ---")
        if started.returncode != 0:
            problems.append(f"double-click: exit {started.returncode}: {started.stderr!r}")
        for words in ["Barterquill trades ", "Reading your trades from:\n  " +
                      player.windows_path(player.host_data), "Your trades page is ready:\n  " +
                      player.windows_path(page), "Press Enter to close this window."]:
            if words not in said:
                problems.append(f"double-click: the console does not say {words!r}")
        problems += check_opened(player, record, expected, data_before, "double-click")

        # Explorer's way under Wine: a new console window; its text is not ours to read.
        record.unlink(missing_ok=True)
        page.unlink(missing_ok=True)
        started = player.wine(["start", "/wait", "/unix", str(program)], cwd=home, timeout=300)
        if started.returncode != 0:
            problems.append(f"start /wait: exit {started.returncode}: {started.stderr!r}")
        problems += check_opened(player, record, expected, data_before, "start /wait")

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(expected)} trades on the page that a double-click on {program} opened")
    return 0


if __name__ == "__main__":
    sys.exit(main(*(Path(arg) for arg in sys.argv[1:6])))
