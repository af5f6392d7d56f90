#!/usr/bin/env python3
"""The program's layers, kept by its includes: layers_test.py [ROOT]

Each folder includes only its own files and those of the folders below it
(the order of the README's Layout), folders that share a floor do not
include each other, and nothing includes app/. The portable core, every
file without _win in its name outside tests/ (the event library's too),
includes no header of the Windows SDK, not even under #ifdef _WIN32:
Windows code goes in *_win files, so that the core builds and is tested
natively as a whole. Prints one line per violation and exits 1 when there
is any.
"""
import os
import re
import sys

# Top down; folders on one floor may not include each other. embedded/
# holds the files the program carries, which need nothing but the standard
# library: it sits with data/.
FLOORS = [
    ["app"],
    ["console"],
    ["watch"],
    ["control"],
    ["context", "tools"],
    ["data", "embedded"],
    ["ProcessEventDLL"],
    ["win"],
    ["base"],
]
FLOOR_OF = {folder: i for i, floor in enumerate(FLOORS) for folder in floor}
# Folders that are no layer: the tests, which include every layer, and
# npm's packages. Build folders (with a CMakeCache.txt) are passed over too.
NOT_LAYERS = {"tests", "node_modules"}

SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# The Windows SDK's headers: windows.h and what it pulls in, the sockets,
# COM, the shell, WMI and the Windows Runtime.
SDK_HEADERS = {
    "windows.h", "windef.h", "winbase.h", "winnt.h", "winuser.h", "wingdi.h", "winreg.h", "winerror.h",
    "winsock.h", "winsock2.h", "ws2tcpip.h", "ws2def.h", "ws2ipdef.h", "mswsock.h", "iphlpapi.h",
    "shellapi.h", "shlobj.h", "shlobj_core.h", "shlwapi.h", "shobjidl.h", "shobjidl_core.h",
    "objbase.h", "unknwn.h", "ole2.h", "oleauto.h", "olectl.h", "objidl.h", "comdef.h", "comutil.h",
    "comip.h", "propkey.h", "propvarutil.h", "wbemidl.h", "wbemcli.h", "bcrypt.h", "ncrypt.h",
    "wincrypt.h", "psapi.h", "tlhelp32.h", "commctrl.h", "dwmapi.h", "uxtheme.h", "taskschd.h",
    "sddl.h", "aclapi.h", "accctrl.h", "userenv.h", "lmcons.h", "msi.h", "setupapi.h", "dbghelp.h",
    "versionhelpers.h", "appmodel.h", "wtsapi32.h", "mmsystem.h", "roapi.h", "wrl.h",
    "notificationactivationcallback.h",
}
SDK_PATTERN = re.compile(r"^(win[a-z0-9_]*\.h|ws2[a-z0-9_]*\.h|[a-z0-9_]+api\.h|(wrl|winrt)/.+)$")


def is_sdk_header(name):
    name = name.lower()
    return name in SDK_HEADERS or bool(SDK_PATTERN.match(name))


def is_windows_file(relative):
    return "_win" in os.path.basename(relative)


def included_folder(root, relative, kind, name):
    """The top folder of the checkout that the include names, or None for a
    header from elsewhere (the system, a library, the build)."""
    candidates = [os.path.normpath(os.path.join(os.path.dirname(relative), name))] if kind == '"' else []
    candidates.append(os.path.normpath(name))
    for candidate in candidates:
        if not candidate.startswith("..") and os.path.exists(os.path.join(root, candidate)):
            return candidate.split(os.sep)[0] if os.sep in candidate else None
    # Not there (yet): a layer's name still says what it means.
    first = name.split("/")[0]
    return first if "/" in name and first in FLOOR_OF else None


def layer_rule(folder, target):
    """Why `folder` may not include `target`, or None when it may."""
    if target == folder:
        return None
    if target not in FLOOR_OF:
        return f"{target}/ is in no layer"
    if target == "app":
        return "nothing includes app/"
    mine, theirs = FLOOR_OF[folder], FLOOR_OF[target]
    if theirs == mine:
        return f"{folder}/ and {target}/ share a floor and may not include each other"
    if theirs < mine:
        below = ", ".join(f"{f}/" for floor in FLOORS[mine + 1:] for f in floor)
        return f"{folder}/ may include only the folders below it ({below}), and {target}/ is above it"
    return None


def source_files(root, folder):
    for parent, dirs, files in os.walk(os.path.join(root, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(parent, name), root).replace(os.sep, "/")


def holds_sources(path):
    return any(name.endswith(SOURCE_SUFFIXES) for _, _, files in os.walk(path) for name in files)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    violations = []
    files = includes = 0

    for entry in sorted(os.listdir(root)):
        path = os.path.join(root, entry)
        if (entry in FLOOR_OF or entry in NOT_LAYERS or entry.startswith(".") or not os.path.isdir(path)
                or os.path.exists(os.path.join(path, "CMakeCache.txt"))):
            continue
        if holds_sources(path):
            violations.append(f"{entry}/: holds C++ sources but is in no layer; give it a floor in this test and the README")

    for folder in FLOOR_OF:
        for relative in source_files(root, folder):
            files += 1
            with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                includes += 1
                kind, name = m.groups()
                shown = f'"{name}"' if kind == '"' else f"<{name}>"
                target = included_folder(root, relative, kind, name)
                if target is not None and (why := layer_rule(folder, target)):
                    violations.append(f"{relative}:{number}: includes {shown}: {why}")
                if not is_windows_file(relative) and is_sdk_header(name):
                    violations.append(
                        f"{relative}:{number}: includes {shown}: the portable core (files without _win in their "
                        "name) includes no Windows header; Windows code goes in a *_win file")

    for v in violations:
        print(v)
    print(f"layers: {files} files, {includes} includes, {len(violations)} violations")
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
