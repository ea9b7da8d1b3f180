#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of vorna_fr_patch: the program runs as a process in a scratch
folder on the full-size synthetic US discs, Enter on its input.

  e2e.py setup   <work> <generator>
  e2e.py cleanup <work>
  e2e.py success <work> <program> <layout: combined|separate|moved> [runner...]
  e2e.py failure <work> <program> <disc_edit> <case> [runner...]
  e2e.py fault   <work> <program> <faulty program> <case> [runner...]

runner (wine) runs a Windows program; disc_edit is "none" for the cases that do not
edit a disc.

setup writes the discs once into <work>/discs (each layout, the translated game
files, the checksums of the French discs the program must write); every case works
in a folder of its own (named after the case and the process) that holds hard links
to them, and copies only the file it changes (tests/programs/e2e_harness.py).
"""
import filecmp
import glob
import os
import re
import shutil
import subprocess
import sys

# The harness module beside the folders; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import e2e_harness as harness  # noqa: E402
from e2e_harness import fail, file_crc, shown  # noqa: E402

# Sizes the program relies on.
RAW = 2352
DISC1_TRACK = 579702144
DISC2_TRACK = 693049728
TRACK2_SIZE = 25510356
PIECE = 34612032
BLOCK_SIZE = 34612032
LEAD_ZEROS = 359668
CHECKSUM_TOTAL = DISC1_TRACK + DISC2_TRACK + TRACK2_SIZE

# Console texts, as the Linux console prints them.
BANNER = "\n**** Ravelin pour mettre Vorna sur PS1 en Français (Patch v1.01) ****\n\n\n"
STEPS = ("Etape 1 sur 4 -> Vérification du checksum des données d'entrée... ",
         "Etape 2 sur 4 -> Extraction des fichiers... ",
         "Etape 3 sur 4 -> Patchage des fichiers en français... ",
         "Etape 4 sur 4 -> Reconstruction des fichiers ISO... ")
SUCCESS = ("\n\nLe patch a été appliqué avec succès !\nLes fichiers du jeu patchés en français sont dans le "
           "dossier \"Patched\".\n\nAppuyez sur Entrée pour quitter le programme.")
DISCS_MISSING = "Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Vorna.\n"
TRACK2_MISSING = ("\nErreur : Les ISO détectés ne contiennent pas la \"track 2\" de Vorna, elle devrait "
                  "normalement être dans un ficher à part. Veuillez placer ce fichier dans le même dossier "
                  "que les ISO ou utiliser des ISO avec la track intégrée.\n\n")
CRC_DISC = ("\nErreur : Le checksum a échoué pour le CD{}, les données sont corrompues ou le fichier ISO "
            "US a été altéré.\n\n")
CRC_TRACK2 = ("\nErreur : Le checksum a échoué sur la track 2, les données sont corrompues ou les données "
              "du fichier ISO US du CD1 ou \"track2.bin\" ont été altérées.\n\n")
ISO_UNWRITABLE = "\nErreur : Impossible d'écrire le contenu dans les ISO.\n\n"
PATCH_FAILED = "\nErreur : le patchage xdelta a échoué.\n\n"
READ = "\nErreur : Impossible de lire le fichier suivant :\n{}\n\n"
WRITE = "\nErreur : Impossible d'écrire dans le fichier suivant :\n{}\n\n"
TRACK2_FOUND = "Track 2 détectée : Vorna_us_cd1_track2.bin\n"
OUTPUTS = ("Vorna_fr_cd1.bin", "Vorna_fr_cd1.cue", "Vorna_fr_cd2.bin", "Vorna_fr_cd2.cue")


def disc_line(d, name, track2=False):
    return "CD%d détecté : %s%s\n" % (d, name, " (Track 2 détectée)" if track2 else "")


FOUND_COMBINED = disc_line(1, "Vorna_us_cd1.bin", True)
FOUND_SEPARATE = disc_line(1, "Vorna_us_cd1.bin") + disc_line(2, "Vorna_us_cd2.bin") + TRACK2_FOUND


def progress(step, total, piece, *ranges):
    """A step's header and its updates over pieces of the given ranges: the
    percentage done / total * 100 in floating point, truncated, printed when it
    changes."""
    text = "\n" + STEPS[step] + "(0 %)"
    done, shown_value = 0, 0
    for left in ranges:
        while left > 0:
            step_bytes = min(left, piece)
            left -= step_bytes
            done += step_bytes
            value = int(done / total * 100)
            if value != shown_value:
                text += "\r%s(%d %%)" % (STEPS[step], value)
                shown_value = value
    return text


def step1_all():
    return progress(0, CHECKSUM_TOTAL, PIECE, DISC1_TRACK, DISC2_TRACK, TRACK2_SIZE)


def step2_all():
    return progress(1, 38979584, 38289408, 38289408, 690176)


def updated(text, step, required):
    """The header of step 3 or 4 (2 or 3 counted from 0) and its updates as the
    collapsed text shows them; their percentages depend on the files, so only their
    order is checked. A step required to show updates that shows none fails."""
    updates = harness.progress_of(text, STEPS[2:], step - 2)
    if required and not updates:
        fail("no update of: " + STEPS[step])
    return "\n" + STEPS[step] + "(0 %)" + updates


def run_program(folder, program, runner, extra=None):
    return harness.run(folder, [program], runner, harness.environment(extra))


def expect(folder, status, text, want_status, want):
    """The exit status and the console text, with the updates of steps 3 and 4
    collapsed; no temporary file left."""
    harness.expect_status(status, want_status, text)
    harness.expect_text(folder, harness.collapse(text, STEPS[2:]), want)
    for temp in ("~in.tmp", "~out.tmp"):
        if os.path.exists(os.path.join(folder, temp)):
            fail("temporary file %s left in %s" % (temp, folder))


def inputs(folder):
    """The fingerprints of the input discs in folder."""
    return [(name, harness.fingerprint(name)) for name in sorted(glob.glob(os.path.join(folder, "Vorna_us_*")))]


def link_inputs(work, folder, layout, *names):
    harness.link(os.path.join(work, "discs", layout), folder, *names)


def own_copy(work, folder, layout, name):
    """The case's own copy of a disc file, in place of its link."""
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    shutil.copyfile(os.path.join(work, "discs", layout, name), path)
    return path


def outputs_crc(folder):
    return {name: file_crc(os.path.join(folder, name)) for name in OUTPUTS}


def setup(work, generator):
    discs = os.path.join(work, "discs")
    shutil.rmtree(discs, ignore_errors=True)
    os.makedirs(discs)
    subprocess.run([generator, "vorna-us", os.path.join(discs, "combined")], check=True)
    subprocess.run([generator, "vorna-us", os.path.join(discs, "separate"), "--track2-separate"], check=True)
    subprocess.run([generator, "vorna-files", os.path.join(discs, "files")], check=True)
    french = os.path.join(discs, "fr")
    subprocess.run([generator, "vorna-fr", french], check=True)
    with open(os.path.join(discs, "fr.crc"), "w") as f:
        for name, crc in outputs_crc(french).items():
            f.write("%s %s %d\n" % (name, crc, os.path.getsize(os.path.join(french, name))))
    shutil.rmtree(french)


# ---- success --------------------------------------------------------------------
def first_nonzero_word(path, offset):
    """Byte offset in the file of the first non-zero 32-bit word at or after offset
    (the synthetic audio starts well within the first MiB)."""
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read(1 << 20)
    for k in range(0, len(data) - 3, 4):
        if data[k:k + 4] != bytes(4):
            return offset + k
    fail("no audio in the first MiB of %s after %d" % (path, offset))


def msf(lba):
    f = lba + 150
    return "%02d:%02d:%02d" % (f // 4500, f // 75 % 60, f % 75)


def cue_text(d, t):
    return ('FILE "Vorna_fr_cd%d.bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n'
            '  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n'
            '  TRACK 03 AUDIO\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n'
            % (d, msf(t - 1), msf(t), msf(t + 11147), msf(t + 11297)))


def same_bytes(path, at, other, other_at, size):
    """Whether size bytes of path at at equal those of other at other_at (other None:
    zeros)."""
    with open(path, "rb") as f:
        f.seek(at)
        mine = f.read(size)
    if other is None:
        return mine == bytes(size)
    with open(other, "rb") as f:
        f.seek(other_at)
        return mine == f.read(size)


def check_disc(work, folder, d, track, audio, audio_at):
    t = (track // RAW + 74) // 75 * 75
    image = os.path.join(folder, "Patched", "Vorna_fr_cd%d.bin" % d)
    cue = image[:-3] + "cue"
    exe = "SXUS_001.11" if d == 1 else "SXUS_002.22"
    if os.path.getsize(image) != t * RAW + BLOCK_SIZE:
        fail("disc %d: size" % d)
    with open(cue, "rb") as f:
        if f.read() != cue_text(d, t).encode():
            fail("disc %d: CUE sheet" % d)
    # Read back by tools of their own: the data track, then its files.
    extract = os.path.join(folder, "extract%d" % d)
    os.makedirs(extract)
    tools = [(["bchunk", image, cue, "t"], "bchunk"),
             (["iso-read", "-i", "t01.iso", "-e", "vorndata.fil", "-o", "VORNDATA.FIL"], "iso-read"),
             (["iso-read", "-i", "t01.iso", "-e", exe.lower(), "-o", exe], "iso-read " + exe)]
    for command, name in tools:
        if subprocess.run(command, cwd=extract, stdout=subprocess.DEVNULL).returncode != 0:
            fail("disc %d: %s" % (d, name))
    files = os.path.join(work, "discs", "files", "fr")
    for got, want in (("VORNDATA.FIL", "VORNDATA.FIL"), (exe, "SXUS_001.11")):
        if not filecmp.cmp(os.path.join(extract, got), os.path.join(files, want), shallow=False):
            fail("disc %d: %s" % (d, got))
    listing = subprocess.run(["iso-info", "-l", "-i", os.path.join(extract, "t01.iso")],
                             stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    if not re.search(r"\[LSN *%d\] .* vorna_da.pcm" % (t + 300), listing):
        fail("disc %d: VORNA_DA.PCM extent" % d)
    shutil.rmtree(extract)
    # The audio block: zeros, the track-2 data, zeros.
    if not same_bytes(image, t * RAW + LEAD_ZEROS, audio, audio_at, TRACK2_SIZE):
        fail("disc %d: track-2 audio" % d)
    if not same_bytes(image, t * RAW, None, 0, LEAD_ZEROS):
        fail("disc %d: zeros before the audio" % d)


def success(work, program, layout, *runner):
    folder = harness.case_folder(work, "success-" + layout)
    if layout == "combined":
        link_inputs(work, folder, "combined", "Vorna_us_cd1.bin", "Vorna_us_cd1.cue", "Vorna_us_cd2.bin",
                    "Vorna_us_cd2.cue")
        lines = FOUND_COMBINED + disc_line(2, "Vorna_us_cd2.bin")
        track2_file = os.path.join(folder, "Vorna_us_cd1.bin")
        audio_at = first_nonzero_word(track2_file, DISC1_TRACK + 352800)
    else:
        # moved: the separate layout, but disc 1's VORNA_DA.PCM points 1,000 sectors
        # further than the program must put it (its CRC-32 kept by disc_edit, see
        # failure), so the extent check sees the move.
        link_inputs(work, folder, "separate", "Vorna_us_cd1.bin", "Vorna_us_cd1.cue", "Vorna_us_cd1_track2.bin",
                    "Vorna_us_cd2.bin", "Vorna_us_cd2.cue")
        if layout == "moved":
            disc1 = own_copy(work, folder, "separate", "Vorna_us_cd1.bin")
            # Extent 247,825 in both byte orders, in the record at byte 460 of the root directory.
            subprocess.run([os.environ["VORNA_DISC_EDIT"], disc1, str(DISC1_TRACK), "52230", "11c803000003c811"],
                           check=True)
        lines = FOUND_SEPARATE
        track2_file = os.path.join(folder, "Vorna_us_cd1_track2.bin")
        audio_at = first_nonzero_word(track2_file, 0)
    before = inputs(folder)

    status, text = run_program(folder, program, runner)
    want = BANNER + lines + step1_all() + step2_all()
    want += "".join("\n%s(0 %%)[[100]]" % step for step in STEPS[2:]) + SUCCESS
    expect(folder, status, text, 0, want)
    if inputs(folder) != before:
        fail("an input image changed")
    check_disc(work, folder, 1, DISC1_TRACK, track2_file, audio_at)
    check_disc(work, folder, 2, DISC2_TRACK, track2_file, audio_at)
    # The whole images equal the French discs (but for disc_edit's 4 bytes in moved).
    with open(os.path.join(work, "discs", "fr.crc")) as f:
        french = {name: (crc, int(size)) for name, crc, size in (line.split() for line in f)}
    patched = os.path.join(folder, "Patched")
    for name in OUTPUTS:
        if layout == "moved" and name == "Vorna_fr_cd1.bin":
            continue
        path = os.path.join(patched, name)
        if (file_crc(path), os.path.getsize(path)) != french[name]:
            fail("%s differs from the French disc's" % name)
    shutil.rmtree(folder)


# ---- failures -------------------------------------------------------------------
def sparse_disc2(work, folder, name, kept, size):
    """A disc 2 candidate holding only the first bytes of the real one, sparse up to
    size."""
    harness.copy_head(os.path.join(work, "discs", "separate", "Vorna_us_cd2.bin"), os.path.join(folder, name), kept)
    os.truncate(os.path.join(folder, name), size)


def failure(work, program, disc_edit, case, *runner):
    folder = harness.case_folder(work, "failure-" + case)
    separate = ("Vorna_us_cd1.bin", "Vorna_us_cd1_track2.bin", "Vorna_us_cd2.bin")
    if case == "one_disc":
        link_inputs(work, folder, "combined", "Vorna_us_cd1.bin")
        want = BANNER + FOUND_COMBINED + "\n" + DISCS_MISSING
    elif case == "two_disc1":
        # Two copies of disc 1 before disc 2: the second is passed over, disc 2 found.
        source = os.path.join(work, "discs", "separate")
        for name, link_name in (("Vorna_us_cd1.bin", "Vorna_a.bin"), ("Vorna_us_cd1.bin", "Vorna_b.bin"),
                                ("Vorna_us_cd2.bin", "Vorna_c.bin")):
            os.link(os.path.join(source, name), os.path.join(folder, link_name))
        want = BANNER + disc_line(1, "Vorna_a.bin") + disc_line(2, "Vorna_c.bin") + "\n" + TRACK2_MISSING
    elif case == "short_disc2":
        link_inputs(work, folder, "combined", "Vorna_us_cd1.bin")
        sparse_disc2(work, folder, "Vorna_us_cd2.bin", 65536, DISC2_TRACK - RAW)
        want = BANNER + FOUND_COMBINED + "\n" + DISCS_MISSING
    elif case == "wrong_fingerprint":
        # Volume identifier and size of disc 2, but no EDC in the boot file's first
        # sector (sector 24): another release, passed over without a message.
        link_inputs(work, folder, "combined", "Vorna_us_cd1.bin")
        sparse_disc2(work, folder, "Vorna_us_cd2.bin", 52224, DISC2_TRACK)
        want = BANNER + FOUND_COMBINED + "\n" + DISCS_MISSING
    elif case == "no_track2":
        link_inputs(work, folder, "separate", "Vorna_us_cd1.bin", "Vorna_us_cd2.bin")
        want = BANNER + FOUND_SEPARATE[:-len(TRACK2_FOUND)] + "\n" + TRACK2_MISSING
    elif case in ("crc_disc1", "crc_disc2", "crc_track2"):
        link_inputs(work, folder, "separate", *separate)
        changed, offset = ("Vorna_us_cd%s.bin" % case[-1], 300000001)
        if case == "crc_track2":
            changed, offset = "Vorna_us_cd1_track2.bin", 1000001
        harness.flip_byte(own_copy(work, folder, "separate", changed), offset)
        want = BANNER + FOUND_SEPARATE
        if case == "crc_disc1":
            want += progress(0, CHECKSUM_TOTAL, PIECE, DISC1_TRACK) + CRC_DISC.format(1)
        elif case == "crc_disc2":
            want += progress(0, CHECKSUM_TOTAL, PIECE, DISC1_TRACK, DISC2_TRACK) + CRC_DISC.format(2)
        else:
            want += step1_all() + CRC_TRACK2
    elif case in ("no_executable2", "wrong_source"):
        # A disc that still passes the checksums (disc_edit restores the CRC-32):
        # disc 2 with its executable renamed SXUS_002.23, or disc 1 with one byte of
        # VORNDATA.FIL (sector 474 on) changed, which the delta's window checksums see.
        link_inputs(work, folder, "separate", *separate)
        changed, track, offset, data = "Vorna_us_cd2.bin", DISC2_TRACK, 52151, "33"
        if case == "wrong_source":
            changed, track, offset = "Vorna_us_cd1.bin", DISC1_TRACK, 1474 * RAW + 31
            with open(os.path.join(work, "discs", "separate", changed), "rb") as f:
                f.seek(offset)
                data = "%02x" % (f.read(1)[0] ^ 0xFF)
        path = own_copy(work, folder, "separate", changed)
        subprocess.run([disc_edit, path, str(track), str(offset), data], check=True)
        want = BANNER + FOUND_SEPARATE + step1_all() + step2_all()
    else:
        fail("unknown case " + case)
    before = inputs(folder)
    status, text = run_program(folder, program, runner)
    if case == "no_executable2":
        want += updated(text, 2, True) + "\n" + STEPS[3] + "(0 %)" + ISO_UNWRITABLE
    elif case == "wrong_source":
        # The decoder may fail before the first update of step 3 is printed.
        want += updated(text, 2, False) + PATCH_FAILED
    expect(folder, status, text, 1, want)
    if inputs(folder) != before:
        fail("an input image changed")
    shutil.rmtree(folder)


# ---- failures part way ----------------------------------------------------------
# The faulty program is the program whose file layer fails the operation that
# OSTRAK_FILE_FAULT names (see platform/testing/). Each case: the discs' layout, the
# fault (None: the program itself runs, its output image hard-linked to disc 1), the
# steps begun ("1s": step 1 up to the start of disc 2) and the message that ends the
# run. The audio block is the only write of 34,612,032 bytes or more into an output
# image, and with the search's, the only read of 20,000,000 bytes or more of the
# track-2 file; the checksum reads each disc once, in blocks of 256 KiB after the
# search's 3 reads of disc 2, and opens it once. "space": no free space (the fault
# layer's OSTRAK_FREE_SPACE) for the 1,429 MiB the run may write, told before the
# search.
FAULTS = {
    "search_read": ("combined", "read:1:Vorna_us_cd1.bin", "0", READ.format("Vorna_us_cd1.bin")),
    "search_open": ("combined", "open:1:Vorna_us_cd1.bin", "0", READ.format("Vorna_us_cd1.bin")),
    "checksum_read": ("separate", "read:140:Vorna_us_cd2.bin", "1", READ.format("Vorna_us_cd2.bin")),
    "checksum_open": ("separate", "open:5:Vorna_us_cd2.bin", "1s", READ.format("Vorna_us_cd2.bin")),
    "in_tmp_write": ("separate", "write:1:~in.tmp", "2", WRITE.format("~in.tmp")),
    "rebuild_write": ("separate", "write:3:Vorna_fr_cd1.bin", "4", ISO_UNWRITABLE),
    "track2_read": ("separate", "read:2:Vorna_us_cd1_track2.bin:20000000", "4",
                    READ.format("Vorna_us_cd1_track2.bin")),
    "audio_write": ("separate", "write:1:Vorna_fr_cd2.bin:34612032", "4", WRITE.format("Patched/Vorna_fr_cd2.bin")),
    "audio_resize": ("separate", "resize:1:Vorna_fr_cd1.bin", "4", WRITE.format("Patched/Vorna_fr_cd1.bin")),
    "own_output": ("separate", None, "0", WRITE.format("Patched/Vorna_fr_cd1.bin")),
    "commit": ("separate", "rename:1:Vorna_fr_cd2.bin", "4", WRITE.format("Patched/Vorna_fr_cd2.bin")),
    "space": ("combined", "space:1000000", "0",
              WRITE.format("Patched/Vorna_fr_cd1.bin") + "Espace libre : 0 Mo, espace nécessaire : 1429 Mo.\n"),
}
EARLIER = b"an image an earlier run wrote"


def fault(work, program, faulty, case, *runner):
    if case not in FAULTS:
        fail("unknown case " + case)
    layout, setting, steps, message = FAULTS[case]
    folder = harness.case_folder(work, "fault-" + case)
    if layout == "combined":
        link_inputs(work, folder, "combined", "Vorna_us_cd1.bin")
        want = BANNER
    else:
        link_inputs(work, folder, "separate", "Vorna_us_cd1.bin", "Vorna_us_cd1_track2.bin", "Vorna_us_cd2.bin")
        want = BANNER + FOUND_SEPARATE
    os.makedirs(os.path.join(folder, "Patched"))
    earlier = os.path.join(folder, "Patched", "Vorna_fr_cd1.bin")
    if setting is None:
        os.link(os.path.join(folder, "Vorna_us_cd1.bin"), earlier)
    else:
        with open(earlier, "wb") as f:
            f.write(EARLIER)
    before, earlier_crc = inputs(folder), file_crc(earlier)

    if setting is None:
        status, text = run_program(folder, program, runner)
    elif setting.startswith("space:"):
        status, text = run_program(folder, faulty, runner, {"OSTRAK_FREE_SPACE": setting[len("space:"):]})
    else:
        status, text = run_program(folder, faulty, runner, {"OSTRAK_FILE_FAULT": setting})
    if steps == "1":
        want += progress(0, CHECKSUM_TOTAL, PIECE, DISC1_TRACK, PIECE)
    elif steps == "1s":
        want += progress(0, CHECKSUM_TOTAL, PIECE, DISC1_TRACK)
    elif steps == "2":
        want += step1_all() + "\n" + STEPS[1] + "(0 %)"
    elif steps == "4":
        want += step1_all() + step2_all() + updated(text, 2, True) + updated(text, 3, False)
    expect(folder, status, text, 1, want + shown(message, runner))
    if inputs(folder) != before:
        fail("an input image changed")
    if os.listdir(os.path.join(folder, "Patched")) != ["Vorna_fr_cd1.bin"]:
        fail("left in Patched: %s" % os.listdir(os.path.join(folder, "Patched")))
    if file_crc(earlier) != earlier_crc:
        fail("the earlier run's image changed")
    shutil.rmtree(folder)


harness.main({"setup": setup, "success": success, "failure": failure, "fault": fault})
