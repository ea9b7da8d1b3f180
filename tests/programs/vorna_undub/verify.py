#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks one undubbed disc image against its inputs, read on its own terms.

verify.py <output image> <disc 1 input> <disc n input> <disc n> <us|fr> <pack folder>
          <jap_data.dat> <audio file> <audio offset>

The ISO 9660 root directory is read straight from the raw sectors (ECMA-119 8.4,
9.1); the expected game archive is computed from disc 1's archive and the
catalogue in the pack's game_data.cpp; the voice and video files are compared with
their package sectors, the 4 address bytes of each sector apart, which must name
the sector's new place (ECMA-130 14.2, BCD minute, second, frame and mode 2).
"""
import os
import re
import struct
import sys

RAW = 2352
USER = 2048
ARCHIVE_FILL = 38289408
EXE_TOC_AT = 647428
LEAD_ZEROS = 359668
TRACK2_SIZE = 25510356
BLOCK_SECTORS = 14716


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_at(path, offset, size):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(size)


def user_data(path, lba, size):
    raw = read_at(path, lba * RAW, (size + USER - 1) // USER * RAW)
    data = b"".join(raw[i * RAW + 24:i * RAW + 24 + USER] for i in range(len(raw) // RAW))
    return data[:size]


def root_directory(path):
    pvd = user_data(path, 16, USER)
    extent, size = struct.unpack_from("<I", pvd, 156 + 2)[0], struct.unpack_from("<I", pvd, 156 + 10)[0]
    area = user_data(path, extent, size)
    files = {}
    for sector in range(0, len(area), USER):
        pos = sector
        while pos < sector + USER and area[pos] != 0:
            length = area[pos]
            lba, data_length = struct.unpack_from("<I", area, pos + 2)[0], struct.unpack_from("<I", area, pos + 10)[0]
            name = area[pos + 33:pos + 33 + area[pos + 32]].decode("latin-1").split(";")[0]
            files[name] = (lba, data_length)
            pos += length
    return files


def catalogue(pack, us):
    source = open(pack + "/game_data.cpp", encoding="latin-1").read()
    block = source.split("UndubCatalogUs[]" if us else "UndubCatalogFr[]")[1].split("};")[0]
    rows = []
    for m in re.finditer(r'\{"([^"]+)", (\d+), (\d+), (\d+), (\d+), (\d+), (\d+), (\d+), 0\}', block):
        rows.append({"name": m.group(1), "offset": int(m.group(2)), "size": int(m.group(3)),
                     "target": int(m.group(4)), "mask": int(m.group(5)), "embedded": int(m.group(6)),
                     "patch": int(m.group(7)), "archive": int(m.group(8))})
    return rows


def row_data(row, embedded, package):
    if row["embedded"]:
        return embedded[row["offset"]:row["offset"] + row["size"]]
    return read_at(package, row["offset"], row["size"])


def sector_round(n):
    return (n + USER - 1) // USER * USER


def expected_archive(old, rows, embedded, package):
    """The new archive and the executable's table, record by record."""
    members = [r for r in rows if r["archive"]]
    used = set()
    table = bytearray(old[:32768])
    table[20:28] = bytes(8)
    body = bytearray()
    toc = [struct.pack("<I", 0x02570000)]
    i = 1
    while i < 1024 and old[32 * i] != 0:
        name = old[32 * i:32 * i + 20].split(b"\0")[0].decode("latin-1")
        match = next((k for k, r in enumerate(members) if k not in used and r["name"] == name), None)
        if match is not None:
            used.add(match)
            data = row_data(members[match], embedded, package)
        else:
            first, size = struct.unpack_from("<II", old, 32 * i + 20)
            data = old[first * USER:first * USER + size]
        start = (32768 + len(body)) // USER
        struct.pack_into("<II", table, 32 * i + 20, start, len(data))
        toc.append(struct.pack("<HH", start, sector_round(len(data)) // USER))
        body += data + bytes(sector_round(len(data)) - len(data))
        i += 1
    for k, row in enumerate(members):
        if k in used:
            continue
        table[32 * i:32 * i + len(row["name"])] = row["name"].encode("latin-1")
        data = row_data(row, embedded, package)
        start = (32768 + len(body)) // USER
        struct.pack_into("<II", table, 32 * i + 20, start, len(data))
        toc.append(struct.pack("<HH", start, sector_round(len(data)) // USER))
        body += data + bytes(sector_round(len(data)) - len(data))
        i += 1
    archive = bytes(table) + bytes(body)
    toc.append(struct.pack("<HH", len(archive) // USER, 0))
    archive += bytes(-len(archive) % ARCHIVE_FILL)
    return archive, b"".join(toc)


def bcd(n):
    return (n // 10) << 4 | n % 10


def header(lba):
    f = lba + 150
    return bytes([bcd(f // 4500), bcd(f // 75 % 60), bcd(f % 75), 2])


def check_stream(image, files, row, package):
    lba, size = files[row["name"]]
    sectors = row["size"] // RAW
    if size != sectors * USER:
        fail(row["name"] + ": record size")
    got = read_at(image, lba * RAW, row["size"])
    want = read_at(package, row["offset"], row["size"])
    for k in range(sectors):
        at = k * RAW
        if got[at:at + 12] != want[at:at + 12] or got[at + 16:at + RAW] != want[at + 16:at + RAW]:
            fail("%s: sector %d differs from the package" % (row["name"], k))
        if got[at + 12:at + 16] != header(lba + k):
            fail("%s: sector %d header" % (row["name"], k))


def main():
    image, disc1, disc_n, number, version, pack, package, audio_file, audio_at = sys.argv[1:10]
    number, audio_at = int(number), int(audio_at)
    in1 = root_directory(disc1)
    rows = catalogue(pack, version == "us")
    embedded = open(pack + "/UNDUB_DATA", "rb").read()
    out = root_directory(image)

    old = user_data(disc1, *in1["VORNDATA.FIL"])
    archive, toc = expected_archive(old, rows, embedded, package)
    if user_data(image, *out["VORNDATA.FIL"]) != archive:
        fail("VORNDATA.FIL differs from the archive rebuilt independently")

    exe_row = rows[-1]
    exe = bytearray(user_data(disc1, *in1["SXUS_001.11"]))
    patch = row_data(exe_row, embedded, package)
    if exe_row["patch"]:
        exe[exe_row["target"]:exe_row["target"] + len(patch)] = patch
    else:
        exe = bytearray(patch)
    exe[EXE_TOC_AT:EXE_TOC_AT + len(toc)] = toc
    exe_name = "SXUS_001.11" if number == 1 else "SXUS_002.22"
    if user_data(image, *out[exe_name]) != bytes(exe):
        fail(exe_name + " differs")

    menu_row = next(r for r in rows if r["name"] == "MENU.BIN")
    menu = bytearray(user_data(disc1, *in1["MENU.BIN"]))
    menu[menu_row["target"]:menu_row["target"] + menu_row["size"]] = row_data(menu_row, embedded, package)
    if user_data(image, *out["MENU.BIN"]) != bytes(menu):
        fail("MENU.BIN differs")

    streams = [r for r in rows if not r["archive"] and not r["embedded"]]
    if len(streams) != 34:
        fail("catalogue has %d streams" % len(streams))
    for row in streams:
        if row["mask"] & (1 << (number - 1)):
            check_stream(image, out, row, package)

    # Files no row names keep their content.
    inn = root_directory(disc_n)
    for name in ("SYSTEM.CNF", "CARDICON.TIM", "LOADSCRN.TIM"):
        if user_data(image, *out[name]) != user_data(disc_n, *inn[name]):
            fail(name + " changed")

    # Track 1 ends at T (whole seconds), the audio block follows.
    size = os.path.getsize(image)
    if size % RAW or (size // RAW - BLOCK_SECTORS) % 75:
        fail("image size %d" % size)
    t = size // RAW - BLOCK_SECTORS
    if out["VORNA_DA.PCM"][0] != t + 300:
        fail("VORNA_DA.PCM extent %d, T %d" % (out["VORNA_DA.PCM"][0], t))
    if read_at(image, t * RAW + LEAD_ZEROS, TRACK2_SIZE) != read_at(audio_file, audio_at, TRACK2_SIZE):
        fail("track-2 audio")
    if any(read_at(image, t * RAW, LEAD_ZEROS)) or any(read_at(image, t * RAW + LEAD_ZEROS + TRACK2_SIZE, 8742008)):
        fail("zeros around the audio")
    print(t)


main()
