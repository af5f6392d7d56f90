#!/usr/bin/env python3
"""The user's guide's pictures against the page they show: pictures_test.py [ROOT]

scripts/pictures.sh takes the pictures in docs/ and writes docs/pictures.json:
for each picture its own SHA-256 and those of the files it was taken from
(the page, its sheets, the default catalogue and settings). A picture is out
of date when one of those files has changed since, and foreign when the
guide shows a picture that the step did not take or that was replaced by
hand afterwards; a picture in docs/ that nothing shows is dead weight. Prints
one line per fault, each with the command that renews the pictures, and
exits 1 when there is any.
"""
import hashlib
import json
import os
import re
import sys

GUIDE = os.path.join("docs", "사용법.md")
RECORD = os.path.join("docs", "pictures.json")
RENEW = "bash scripts/pictures.sh"


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def shown_pictures(root):
    with open(os.path.join(root, GUIDE), encoding="utf-8") as f:
        text = f.read()
    return sorted(set(re.findall(r"!\[[^\]]*\]\(([^)\s]+\.png)\)", text)))


def faults(root):
    found = []
    try:
        with open(os.path.join(root, RECORD), encoding="utf-8") as f:
            pictures = json.load(f)["pictures"]
    except (OSError, ValueError, KeyError) as e:
        return [f"{RECORD} cannot be read ({e}): renew the pictures with {RENEW}"]

    shown = shown_pictures(root)
    for name in shown:
        if name not in pictures:
            found.append(f"docs/{name} is in {GUIDE} but was not taken by the pictures step: {RENEW}")

    for name, entry in sorted(pictures.items()):
        picture = os.path.join(root, "docs", name)
        if not os.path.isfile(picture):
            found.append(f"docs/{name} is missing: {RENEW}")
            continue
        if sha256(picture) != entry.get("sha256"):
            found.append(f"docs/{name} is not the picture the step took: {RENEW}")
        for source, digest in sorted(entry.get("sources", {}).items()):
            path = os.path.join(root, source)
            if not os.path.isfile(path):
                found.append(f"docs/{name} was taken from {source}, which is missing: {RENEW}")
            elif sha256(path) != digest:
                found.append(f"docs/{name} is older than {source}: {RENEW}")

    for name in sorted(os.listdir(os.path.join(root, "docs"))):
        if name.endswith(".png") and name not in shown:
            found.append(f"docs/{name} is shown nowhere in {GUIDE}: use it there or delete it")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = faults(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
