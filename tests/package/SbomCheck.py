"""The bill of materials in a download tells the truth: an SPDX 2.3 document that names the
program with the SHA-256 of the program beside it, and each thing named on the command line, at
the version given (NAME=VERSION) or at any (NAME); every component's licence text is in the
download, and so are the project's licence and changelog.

usage: SbomCheck.py DOWNLOAD (.zip or .tar.gz) NAME[=VERSION]...
"""

import hashlib
import json
import sys
import tarfile
import zipfile
from pathlib import PurePosixPath

BILL = "barterquill-trades.spdx.json"


def read_download(path: str) -> dict:
    """Every file of the download by its path below the download's one folder."""
    files = {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                if not info.is_dir():
                    files[info.filename] = z.read(info)
    else:
        with tarfile.open(path) as t:
            for member in t.getmembers():
                if member.isfile():
                    files[member.name] = t.extractfile(member).read()
    tops = {PurePosixPath(name).parts[0] for name in files}
    if len(tops) != 1:
        raise SystemExit(f"{path} should hold one folder, holds {sorted(tops)}")
    return {PurePosixPath(*PurePosixPath(n).parts[1:]).as_posix(): data for n, data in files.items()}


def problems_of(files: dict, expected: list) -> list:
    problems = [f"{name} is missing" for name in (BILL, "LICENSE.txt", "CHANGELOG.md")
                if name not in files]
    if problems:
        return problems
    bill = json.loads(files[BILL])
    if bill.get("spdxVersion") != "SPDX-2.3" or bill.get("dataLicense") != "CC0-1.0":
        problems.append(f"not an SPDX 2.3 document: {bill.get('spdxVersion')}")
    packages = {p["SPDXID"]: p for p in bill["packages"]}
    described = [r["relatedSpdxElement"] for r in bill["relationships"]
                 if r["spdxElementId"] == "SPDXRef-DOCUMENT" and r["relationshipType"] == "DESCRIBES"]
    if len(described) != 1:
        return problems + [f"the document describes {len(described)} packages, not the program alone"]
    program = packages[described[0]]
    program_file = program.get("packageFileName", "")
    if program_file not in files:
        return problems + [f"the program {program_file!r} is not in the download"]
    actual = hashlib.sha256(files[program_file]).hexdigest()
    named = [c["checksumValue"] for c in program.get("checksums", []) if c["algorithm"] == "SHA256"]
    if named != [actual]:
        problems.append(f"the program's SHA-256 is {actual}, the bill names {named}")
    if program.get("licenseDeclared") != "MIT":
        problems.append(f"the program's licence is {program.get('licenseDeclared')}, not MIT")

    linked = {r["relatedSpdxElement"] for r in bill["relationships"]
              if r["spdxElementId"] == described[0] and r["relationshipType"] == "STATIC_LINK"}
    components = {packages[i]["name"]: packages[i] for i in linked}
    for want in expected:
        name, _, version = want.partition("=")
        component = components.get(name)
        if component is None:
            problems.append(f"{name} is not named")
        elif version and component.get("versionInfo") != version:
            problems.append(f"{name} is named at {component.get('versionInfo')}, not {version}")
    for name, component in components.items():
        if not component.get("versionInfo") or component.get("licenseDeclared") in (None, "NOASSERTION"):
            problems.append(f"{name} has no version or no licence")
        texts = component.get("licenseComments", "").removeprefix("full text: ").split(", ")
        problems += [f"{name}'s licence text {text} is not in the download"
                     for text in texts if text not in files]
    return problems


def main(path: str, expected: list) -> int:
    problems = problems_of(read_download(path), expected)
    for problem in problems:
        print(f"{path}: {problem}")
    if not problems:
        print(f"{path}: the bill of materials names the program and {', '.join(expected)}")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
