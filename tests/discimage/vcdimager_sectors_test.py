#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""imagetool verify and fix-edc against a Video CD that vcdimager writes.

A short MPEG-1 program stream (video start codes and filler, which vcdimager
multiplexes without decoding) becomes a two-track Video CD: track 1 holds the ISO
volume in Form 1 sectors, track 2 the stream in Form 2 sectors with their EDC.
verify must accept every sector and fix-edc must change none. Damaged copies are
reported at their LBA; fix-edc restores the Form 1 sectors from their parity and a
Form 2 subheader from its other copy, and leaves as they are a Form 2 sector whose
EDC fails and a wrong address.

    vcdimager_sectors_test.py IMAGETOOL SCRATCH

Each run works in a folder of its own inside SCRATCH, named after the test and the
process, and removes it at the end.
"""
import os
import shutil
import struct
import subprocess
import sys

PACK = 2324  # a Video CD's MPEG pack: the user data of one Form 2 sector
SECTOR = 2352


def marker_bits(value, prefix):
    """A 33-bit time as MPEG-1 stores it: 4 + 3 bits, 15 bits, 15 bits with markers."""
    return (bytes([prefix | ((value >> 29) & 0x0E) | 1]) + struct.pack(">H", ((value >> 14) & 0xFFFE) | 1) +
            struct.pack(">H", ((value << 1) & 0xFFFE) | 1))


def mpeg_stream(frames):
    sequence = b"\x00\x00\x01\xb3" + bytes([0x16, 0x00, 0xF0, 0x14]) + struct.pack(">I", (2875 << 14) | (1 << 13) | (20 << 3))
    gop = b"\x00\x00\x01\xb8" + bytes([0x00, 0x08, 0x00, 0x40])
    video = bytearray()
    for f in range(frames):
        if f % 15 == 0:
            video += sequence + gop
        video += b"\x00\x00\x01\x00" + struct.pack(">I", ((f % 15) << 22) | (1 << 19) | (0xFFFF << 3)) + b"\x00"
        video += b"\x00\x00\x01\x01\x12" + bytes(((f * 7 + i) & 0x7F) | 1 for i in range(2000))
    video += b"\x00\x00\x01\xb7"
    system = b"\x00\x00\x01\xbb" + struct.pack(">H", 12) + bytes([0x80, 0x0B, 0x5F, 0x05, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E, 0xC0, 0xC0, 0x20])
    out = bytearray()
    at = 0
    n = 0
    while at < len(video):
        pack = bytearray(b"\x00\x00\x01\xba" + marker_bits(n * 1200, 0x20) + bytes([0x80, 0x1B, 0x91]))
        if n == 0:
            pack += system
        chunk = video[at:at + PACK - len(pack) - 11]
        at += len(chunk)
        pts = marker_bits(9000 + n * 3003, 0x20)
        pack += b"\x00\x00\x01\xe0" + struct.pack(">H", len(pts) + len(chunk)) + pts + chunk
        if len(pack) < PACK:
            pad = PACK - len(pack) - 6
            pack += b"\x00\x00\x01\xbe" + struct.pack(">H", pad) + b"\xff" * pad
        out += pack
        n += 1
    return bytes(out)


def run(imagetool, *args):
    done = subprocess.run([imagetool] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


failures = []


def expect(condition, what, output=""):
    if not condition:
        failures.append(what + ("\n" + output if output else ""))


def main():
    imagetool = sys.argv[1]
    scratch = os.path.join(sys.argv[2], "discimage_vcdimager_sectors-%d" % os.getpid())
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    try:
        return check(imagetool, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def check(imagetool, scratch):
    with open(os.path.join(scratch, "video.mpg"), "wb") as f:
        f.write(mpeg_stream(60))
    # The sheet's track 2 is MODE2/2352, not the AUDIO track a PS1 sheet has; under
    # another name than the image's, it leaves the data track to be the whole file.
    subprocess.run(["vcdimager", "-t", "vcd2", "-c", "sheet.cue", "-b", "vcd.bin", "video.mpg"], cwd=scratch,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    image = os.path.join(scratch, "vcd.bin")
    original = open(image, "rb").read()
    sectors = len(original) // SECTOR

    status, out = run(imagetool, "verify", image)
    expect(status == 0 and "Every data sector is good." in out, "verify of vcdimager's image", out)
    form1, form2 = (int(out.split(" Form 1")[0].split("(")[-1]), int(out.split(" Form 2,")[0].split(", ")[-1]))
    expect(form1 >= 250 and form2 >= 400 and form1 + form2 == sectors, "both forms in the image", out)
    status, out = run(imagetool, "fix-edc", image)
    expect(status == 0 and "0 sectors corrected from their parity or subheader copy, 0 given" in out,
           "fix-edc changes no vcdimager sector", out)

    # The first Form 2 sector of the stream track: its submode has bit 0x20.
    stream = next(lba for lba in range(sectors) if original[lba * SECTOR + 18] & 0x20 and lba > 200)
    form1_lba = 20
    # name, flips (lba, offset, mask), lines verify prints, sectors fix-edc corrects, sectors it
    # must leave as they are (a Form 2 EDC cannot tell a wrong payload from a wrong EDC).
    cases = [
        ("parity fields", [(form1_lba, 2072, 4), (form1_lba + 1, 2100, 4), (form1_lba + 2, 2300, 4),
                           (stream, 2349, 4)],
         ["LBA %d (" % form1_lba, "): EDC\n", "): ECC P\n", "): ECC Q\n", "LBA %d (" % stream], 3, [stream]),
        ("flipped data bytes", [(form1_lba, 500, 4), (stream, 1000, 4)],
         ["): EDC, ECC P, ECC Q\n", "LBA %d (" % stream], 1, [stream]),
        ("form 2 subheader lost its form bit", [(stream, 18, 0x20)],
         ["LBA %d (" % stream, "subheader copies"], 1, []),
        ("form 2 subheader copy", [(stream + 1, 21, 0x08)], ["LBA %d (" % (stream + 1)], 1, []),
        ("wrong address", [(stream, 14, 4)], ["LBA %d (" % stream, "): address\n"], 0, [stream]),
    ]
    for name, flips, lines, corrected, kept in cases:
        damaged = bytearray(original)
        for lba, offset, mask in flips:
            damaged[lba * SECTOR + offset] ^= mask
        with open(image, "wb") as f:
            f.write(damaged)
        status, out = run(imagetool, "verify", image)
        expect(status == 1, name + ": verify fails", out)
        for line in lines:
            expect(line in out, name + ": verify names " + repr(line), out)
        status, out = run(imagetool, "fix-edc", image)
        expect(status == (1 if kept else 0), name + ": fix-edc status", out)
        expect("%d sectors corrected from their parity" % corrected in out, name + ": fix-edc count", out)
        fixed = bytearray(open(image, "rb").read())
        for lba in kept:
            expect(fixed[lba * SECTOR:(lba + 1) * SECTOR] == damaged[lba * SECTOR:(lba + 1) * SECTOR],
                   name + ": fix-edc leaves sector %d as it was" % lba)
            fixed[lba * SECTOR:(lba + 1) * SECTOR] = original[lba * SECTOR:(lba + 1) * SECTOR]
        expect(fixed == original, name + ": fix-edc restores every other sector")

    for failure in failures:
        print("FAIL: " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
