#!/usr/bin/env python3
"""Writes the portable zip: portable-zip.py OUT EPOCH NAME=FILE...

The same files give the same bytes: entries in the order given, each dated
EPOCH (UTC, seconds), stored with fixed permission bits and no extra fields.
Names outside ASCII carry the UTF-8 flag, which Windows' own zip folder reads.
"""
import sys
import time
import zipfile


def main(argv):
    out, epoch, entries = argv[1], int(argv[2]), argv[3:]
    # A zip date holds even seconds from 1980 on.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for entry in entries:
            name, _, path = entry.partition("=")
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix owner or mode bits
            info.external_attr = 0x20  # the archive bit, as Windows writes it
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
