#!/usr/bin/env python3
"""Packs the players' download of a build folder: the install component `trades` (the program
stripped, the guide, the changelog, the licences) and a bill of materials, as
<out>/barterquill-trades-<version>-<platform>.zip or .tar.gz.

usage: pack.py BUILD_DIR OUT_DIR

The bytes depend on the files alone. Every entry carries the commit's time (SOURCE_DATE_EPOCH,
else the time of the source's last commit), owner 0, mode 0755 for the program and folders and
0644 for the rest, in name order; the gzip header carries no name and the same time. CPack (CMake
3.25) also takes the entries' times from SOURCE_DATE_EPOCH, but the modes, the owner, the order
and the bill of materials would rest on its defaults; packing here keeps each of those choices
in this one file, which the download leg holds to the same bytes.
"""

import gzip
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
SBOM_NAME = "barterquill-trades.spdx.json"


def source_date_epoch() -> int:
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given:
        return int(given)
    done = subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"],
                          capture_output=True, text=True, check=True)
    return int(done.stdout.strip())


def sha256(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def spdx_id(name: str) -> str:
    return "SPDXRef-" + "".join(c if c.isalnum() or c in ".-" else "-" for c in name)


def bill_of_materials(manifest: dict, program: Path, epoch: int) -> dict:
    """An SPDX 2.3 document: the program with its hash, and what it carries, each with its
    version, licence and the source it was built from."""
    program_sha = sha256(program)
    program_id = spdx_id("barterquill-trades")
    packages = [{
        "SPDXID": program_id,
        "name": manifest["name"],
        "versionInfo": manifest["version"],
        "packageFileName": program.name,
        "supplier": "Organization: The Barterquill developers",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": program_sha}],
        "licenseConcluded": manifest["license"],
        "licenseDeclared": manifest["license"],
        "copyrightText": "Copyright (c) The Barterquill developers",
        "primaryPackagePurpose": "APPLICATION",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": program_id}]
    for component in manifest["components"]:
        package = {
            "SPDXID": spdx_id(component["name"]),
            "name": component["name"],
            "versionInfo": component["version"],
            "downloadLocation": component.get("download", "NOASSERTION"),
            "filesAnalyzed": False,
            "licenseConcluded": component["license"],
            "licenseDeclared": component["license"],
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": "LIBRARY",
        }
        info = []
        if "source_sha256" in component:
            package["checksums"] = [{"algorithm": "SHA256",
                                     "checksumValue": component["source_sha256"]}]
            info.append(f"built from {component['source_file']}, whose SHA-256 is the checksum")
        if "debian_source" in component:
            info.append(f"as Debian's source package {component['debian_source']} ships it")
        if info:
            package["sourceInfo"] = "; ".join(info)
        package["licenseComments"] = "full text: " + ", ".join(component["licence_texts"])
        refs = [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                 "referenceLocator": component["purl"]}]
        if "cpe" in component:
            refs.append({"referenceCategory": "SECURITY", "referenceType": "cpe23Type",
                         "referenceLocator": component["cpe"]})
        package["externalRefs"] = refs
        packages.append(package)
        relationships.append({"spdxElementId": program_id, "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": package["SPDXID"]})
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    return {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": manifest["package"],
        # Names this exact program: a rebuild of the same commit names the same document.
        "documentNamespace": "https://barterquill.invalid/spdx/"
                             f"{manifest['package']}-{program_sha}",
        "creationInfo": {"created": created,
                         "creators": ["Organization: The Barterquill developers",
                                      "Tool: barterquill-pack"]},
        "packages": packages,
        "relationships": relationships,
    }


def entries(stage: Path, top: str, program: str):
    """(name in the archive, path or None for a folder, mode), folders first, in name order."""
    found = [(top, None, 0o755)]
    for path in sorted(stage.rglob("*"), key=lambda p: p.relative_to(stage).as_posix()):
        name = f"{top}/{path.relative_to(stage).as_posix()}"
        if path.is_dir():
            found.append((name, None, 0o755))
        else:
            found.append((name, path, 0o755 if path.name == program else 0o644))
    return found


def write_zip(target: Path, items, epoch: int) -> None:
    # A zip stores local time to two seconds, from 1980 on.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(target, "w") as archive:
        for name, path, mode in items:
            info = zipfile.ZipInfo(name + ("/" if path is None else ""), stamp)
            info.create_system = 3  # Unix, so the modes below are read
            info.external_attr = ((0o040000 if path is None else 0o100000) | mode) << 16
            if path is None:
                info.external_attr |= 0x10  # MS-DOS directory flag
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, path.read_bytes(), compresslevel=9)


def write_tar_gz(target: Path, items, epoch: int) -> None:
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, path, mode in items:
            info = tarfile.TarInfo(name)
            info.mtime, info.mode, info.uid, info.gid, info.uname, info.gname = \
                epoch, mode, 0, 0, "", ""
            if path is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                data = path.read_bytes()
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
    with open(target, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=epoch, compresslevel=9) as out:
        out.write(buffer.getvalue())


def main(build: Path, out: Path) -> int:
    manifest = json.loads((build / "package" / "components.json").read_text(encoding="utf-8"))
    epoch = source_date_epoch()
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        stage = Path(scratch) / "stage"
        # MinGW's strip writes the PE header anew and stamps it with SOURCE_DATE_EPOCH, else
        # with the clock.
        subprocess.run(["cmake", "--install", str(build), "--component", "trades", "--prefix",
                        str(stage), "--strip"], check=True, stdout=subprocess.DEVNULL,
                       env={**os.environ, "SOURCE_DATE_EPOCH": str(epoch)})
        bill = bill_of_materials(manifest, stage / manifest["program"], epoch)
        (stage / SBOM_NAME).write_text(json.dumps(bill, indent=2) + "\n", encoding="utf-8")
        items = entries(stage, manifest["package"], manifest["program"])
        target = out / f"{manifest['package']}.{manifest['format']}"
        partial = target.with_name(target.name + ".partial")
        (write_zip if manifest["format"] == "zip" else write_tar_gz)(partial, items, epoch)
        partial.replace(target)
    print(target)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2])))
