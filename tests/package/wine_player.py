"""A player's Windows machine under Wine, for tests of the download: a Wine prefix of its own
whose user profile has the name given (accented and CJK letters included), the download unpacked
into a folder of that profile, and the program started from there.

Wine names the profile folder after the Unix user's name in the environment ($USER; LOGNAME is
set to the same), when the prefix is first made and again on every start: every Wine command
here runs with the same USER, or %APPDATA% would point at another profile. The locale is UTF-8
so that names, arguments and the environment reach Windows unchanged.
"""

import os
import shutil
import subprocess
import zipfile
from pathlib import Path

WINE_DIR = Path(os.environ.get("P_WINE_DIR", "/usr/lib/wine"))


class WinePlayer:
    def __init__(self, prefix: Path, user: str):
        self.prefix = Path(prefix)
        self.user = user
        self.env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("WINE", "LD_PRELOAD", "FAKETIME", "LC_", "XDG_"))
        }
        self.env.update(
            {
                "WINEPREFIX": str(self.prefix),
                "WINEDEBUG": "-all",
                # Without .NET and the HTML engine: nothing needs them, and Wine would fetch them.
                "WINEDLLOVERRIDES": "mscoree=;mshtml=",
                # Wine links Desktop, Documents, Downloads, ... to $HOME: a home of the
                # player's own keeps whatever a test writes there inside the test's folder.
                "HOME": str(self.home),
                "USER": user,
                "LOGNAME": user,
                "LANG": "C.UTF-8",
                "LC_ALL": "C.UTF-8",
            }
        )

    # A new prefix and home: whatever was at their paths before is removed first.
    def create(self) -> "WinePlayer":
        self.stop()
        shutil.rmtree(self.prefix, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)
        self.home.mkdir(parents=True)
        done = self.wine(["wineboot", "-i"], timeout=300)
        if done.returncode != 0:
            raise RuntimeError(f"wineboot failed: {done.stderr}")
        if not self.profile.is_dir():
            raise RuntimeError(
                f"Wine made no profile named {self.user!r}: "
                f"{sorted(p.name for p in (self.prefix / 'drive_c/users').iterdir())}"
            )
        return self

    def stop(self) -> None:
        if (self.prefix / "system.reg").exists():
            subprocess.run([str(WINE_DIR / "wineserver"), "-k"], env=self.env,
                           stdin=subprocess.DEVNULL, capture_output=True)

    def __enter__(self) -> "WinePlayer":
        return self.create()

    def __exit__(self, *_) -> None:
        self.stop()

    @property
    def home(self) -> Path:
        return self.prefix.with_name(self.prefix.name + ".home")

    @property
    def profile(self) -> Path:
        return self.prefix / "drive_c" / "users" / self.user

    @property
    def appdata(self) -> Path:
        return self.profile / "AppData" / "Roaming"

    # The host's data folder for this user, as the plugin fills it.
    @property
    def host_data(self) -> Path:
        return self.appdata / "bakkesmod" / "bakkesmod" / "data" / "Barterquill"

    # The path as Windows names it: under drive_c as C:, anything else through Z:. Links are
    # kept, so C:\users\NAME\Documents stays so named though Wine links it to $HOME.
    def windows_path(self, path: Path) -> str:
        path = Path(os.path.abspath(path))
        drive_c = Path(os.path.abspath(self.prefix / "drive_c"))
        if path.is_relative_to(drive_c):
            return "C:\\" + "\\".join(path.relative_to(drive_c).parts)
        return "Z:" + str(path).replace("/", "\\")

    # Unpacks the download as Explorer's "Extract all" does: into the folder, whose one top
    # folder then holds the program. Returns that top folder.
    def unpack(self, archive: Path, folder: Path) -> Path:
        folder.mkdir(parents=True, exist_ok=True)
        with zipfile.ZipFile(archive) as z:
            z.extractall(folder)
            tops = {Path(name).parts[0] for name in z.namelist()}
        if len(tops) != 1:
            raise RuntimeError(f"{archive} should hold one folder, holds {sorted(tops)}")
        return folder / tops.pop()

    def wine(self, args, cwd=None, timeout=120) -> subprocess.CompletedProcess:
        return subprocess.run([str(WINE_DIR / "wine64"), *args], cwd=cwd, env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    # Starts a Windows program with its folder as the current folder, as a command window
    # opened there would.
    def run(self, program: Path, args, timeout=120) -> subprocess.CompletedProcess:
        return self.wine([self.windows_path(program), *args], cwd=Path(program).parent,
                         timeout=timeout)
