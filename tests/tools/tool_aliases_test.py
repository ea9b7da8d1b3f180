#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows build of imagetool and vcdapply under wine: an output that names an
input in another letter case (the same file on Windows), through a symbolic link or
a hard link is refused before anything is written, with the reason on standard
error and exit status 1, and every file stays as it was. A plain vcdapply run works
and refuses to replace its target without -f.

    tool_aliases_test.py IMAGETOOL VCDAPPLY SCRATCH RUNNER...
"""
import os
import shutil
import subprocess
import sys

SECTOR = 2352


def bcd(value):
    return (value // 10) * 16 + value % 10


def raw_image(iso):
    """The 2048-byte sectors of iso as Mode 2 Form 1 sectors (EDC and ECC left zero:
    these cases only open the volume)."""
    out = bytearray()
    for lba in range(len(iso) // 2048):
        frames = lba + 150
        header = bytes([bcd(frames // 4500), bcd(frames // 75 % 60), bcd(frames % 75), 2])
        out += b"\x00" + b"\xff" * 10 + b"\x00" + header + b"\x00\x00\x08\x00" * 2
        out += iso[lba * 2048:(lba + 1) * 2048] + bytes(SECTOR - 24 - 2048)
    return bytes(out)


def snapshot(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder)] = f.read()
    return files


def main():
    imagetool, vcdapply, scratch = (os.path.abspath(path) for path in sys.argv[1:4])
    runner = sys.argv[4:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(os.path.join(scratch, "tree"))
    with open(os.path.join(scratch, "tree", "SYSTEM.CNF"), "wb") as f:
        f.write(b"BOOT = cdrom:\\MAIN.EXE;1\r\n")
    subprocess.run(["genisoimage", "-quiet", "-sysid", "PLAYSTATION", "-V", "ALIASES", "-o", "made.iso", "tree"],
                   cwd=scratch, check=True)
    with open(os.path.join(scratch, "made.iso"), "rb") as f:
        image = raw_image(f.read())
    with open(os.path.join(scratch, "game.bin"), "wb") as f:
        f.write(image)
    with open(os.path.join(scratch, "game.cue"), "wb") as f:
        f.write(b'FILE "game.bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n')
    source = bytes((i * 7 + i // 251) & 0xFF for i in range(60000))
    target = source[:30000] + bytes(range(256)) * 20 + source[30000:]
    for name, data in (("source.bin", source), ("wanted.bin", target)):
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
    subprocess.run(["xdelta3", "-e", "-s", "source.bin", "wanted.bin", "patch.vcd"], cwd=scratch, check=True)
    os.makedirs(os.path.join(scratch, "sub"))
    os.symlink(os.path.join(scratch, "game.bin"), os.path.join(scratch, "sub", "link.bin"))
    os.link(os.path.join(scratch, "source.bin"), os.path.join(scratch, "sub", "hard.bin"))

    tools = {"imagetool": imagetool, "vcdapply": vcdapply}
    # tool, arguments, what stderr must say
    refused = [
        ("imagetool", ["rebuild", "game.cue", "GAME.BIN"], "under another name"),
        ("imagetool", ["rebuild", "game.cue", "Game"], "under another name"),  # its sheet: GAME.cue
        ("imagetool", ["rebuild", "game.cue", "sub\\link.bin"], "under another name"),
        ("imagetool", ["extract", "game.cue", "SYSTEM.CNF", "GAME.CUE"], "under another name"),
        ("imagetool", ["rebuild", "game.cue", "out.cue"], "may not have the extension .cue"),
        ("vcdapply", ["-f", "source.bin", "patch.vcd", "SOURCE.BIN"], "under another name"),
        ("vcdapply", ["-f", "source.bin", "patch.vcd", "Patch.Vcd"], "under another name"),
        ("vcdapply", ["-f", "source.bin", "patch.vcd", "sub\\hard.bin"], "under another name"),
    ]
    failures = []
    before = snapshot(scratch)
    for tool, arguments, says in refused:
        done = subprocess.run(runner + [tools[tool]] + arguments, cwd=scratch, capture_output=True)
        err = done.stderr.decode("utf-8", "replace")
        if done.returncode != 1 or says not in err or snapshot(scratch) != before:
            failures.append("%s %s: exit %d, stderr %r, out %r" % (tool, " ".join(arguments), done.returncode, err,
                                                                    done.stdout.decode("utf-8", "replace")))

    def run_vcdapply(*arguments):
        return subprocess.run(runner + [vcdapply] + list(arguments), cwd=scratch, capture_output=True)

    def read(name):
        path = os.path.join(scratch, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    done = run_vcdapply("source.bin", "patch.vcd", "out.bin")
    if done.returncode != 0 or read("out.bin") != target:
        failures.append("vcdapply source.bin patch.vcd out.bin: exit %d, %r" % (done.returncode, done.stderr))
    done = run_vcdapply("source.bin", "patch.vcd", "OUT.BIN")
    if done.returncode != 1 or b"already exists; add -f" not in done.stderr:
        failures.append("vcdapply over an existing target without -f: exit %d" % done.returncode)
    done = run_vcdapply("-f", "game.bin", "patch.vcd", "out.bin")
    kept = read("out.bin") == target
    if done.returncode != 1 or not kept or read("out.bin.part") is not None:
        failures.append("vcdapply with a wrong source: exit %d, earlier target kept: %s" % (done.returncode, kept))

    for failure in failures:
        print("FAIL: " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
