#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of vorna_undub on the full-size synthetic discs. The program
runs as a process in a case folder of its own (named after the case and the
process) that holds hard links to the inputs, with Enter on its input.

  e2e.py setup   <work> <generator>
  e2e.py cleanup <work>
  e2e.py success <work> <program> <pack> <us|fr> [runner...]
  e2e.py failure <work> <program> <case> [runner...]
  e2e.py fault   <work> <program> <faulty program> <case> [runner...]
  e2e.py sectors <work> <program> <case> [runner...]

setup writes, once, the US discs (track 2 inside disc 1), the French-patched discs
and "jap_data.dat" into <work>/data. The shared machinery is in
tests/programs/e2e_harness.py.
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys

# The harness module beside the folders; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import e2e_harness as harness  # noqa: E402
from e2e_harness import fail, link  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RAW = 2352
DISC1_TRACK = 246472
AUDIO_AT = (DISC1_TRACK + 74) // 75 * 75 * RAW + 359668
# The SHA-256 of the images the program writes from the generator's US discs with its
# synthetic pack, on every platform (the test is told by VORNA_UNDUB_SYNTHETIC_PACK).
SYNTHETIC_US_OUTPUTS = {
    1: "d80aa6c6d625a2a310e43b3d2877268b3e88f0db81bc0a620e2d17db891dfc3c",
    2: "59ef94a375a1a1694137bb35b563903ce2d13c4c7cb7a5303c11155f7e7f7736",
}

TEXT = {
    "en": {
        "banner": "\n**** Undub patcher for Vorna on PS1 ****\n\n\n",
        "disc": "CD%d detected: %s%s%s\n",
        "us": " (US version)", "fr": " (FR version)", "track2": " (Track 2 detected)",
        "step1": "Step 1/2 -> Building of game archive... ",
        "step2": "Step 2/2 -> Building of ISO files... ",
        "success": "\n\nThe undub patch has been successfully applied!\n"
                   "The patched undub files have been created in the \"Undub_patched\" folder.\n\n"
                   "Press Enter to exit the program.\n",
        "missing": "Impossible to find the file \"jap_data.dat\" containing all data to insert.\n",
        "invalid": "File \"jap_data.dat\" containing all data to insert is invalid.\n",
        "discs": "Impossible to find the two BIN or IMG files of Vorna (2 discs).\n",
        "notrack2": "\nErreur : Detected ISO files don't contain the \"track 2\" of Vorna, it should be "
                    "present in another file. Please place this file in the same directory as the ISO "
                    "files (bin/img) or use ISO files with the integrated track instead.\n\n",
        "toc": "TOC space for VORNDATA.FIL in the SXUS_001.11 file is too short to insert the new SUB "
               "files for the subtitled videos.\n",
    },
    "fr": {
        "banner": "\n**** Ravelin undub pour Vorna sur PS1 ****\n\n\n",
        "disc": "CD%d détecté : %s%s%s\n",
        "us": " (version US)", "fr": " (version FR)", "track2": " (Track 2 détectée)",
        "step1": "Etape 1 sur 2 -> Reconstruction de l'archive du jeu... ",
        "step2": "Etape 2 sur 2 -> Reconstruction des fichiers ISO... ",
        "success": "\n\nLe patch undub a été appliqué avec succès !\n"
                   "Les fichiers patchés en undub sont dans le dossier \"Undub_patched\".\n\n"
                   "Appuyez sur Entrée pour fermer le programme.\n",
        "missing": "Impossible de trouver le fichier \"jap_data.dat\" contenant toutes les données à insérer.\n",
        "invalid": "Le fichier \"jap_data.dat\" contenant toutes les données à insérer est invalide.\n",
        "discs": "Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Vorna.\n",
        "notrack2": "\nErreur : Les ISO détectés ne contiennent pas la \"track 2\" de Vorna, elle devrait "
                    "normalement être dans un ficher à part. Veuillez placer ce fichier dans le même "
                    "dossier que les ISO (bin/img) ou utiliser des ISO avec la track intégrée.\n\n",
        "toc": "La taille du TOC pour VORNDATA.FIL dans le fichier SXUS_001.11 est plus petite pour "
               "insérer les nouveaux fichiers SUB pour les vidéos sous-titrées.\n",
    },
}
LANG = {"en": "C", "fr": "fr_FR.UTF-8"}


def run(folder, command, language, runner, extra=None):
    """A run in the given language; the console text is read as UTF-8, which the
    English text and the French one in a UTF-8 locale are, under wine too."""
    return harness.run(folder, command, runner, harness.environment(extra, LANG[language]), encoding="utf-8",
                       timeout=None)


def steps_done(text, steps, count):
    """The headers and collapsed updates of the first count steps, as text shows them
    (the last percentage of a step a failure ends depends on where it lies)."""
    return "".join("\n" + steps[k] + "(0 %)" + harness.progress_of(text, steps, k) for k in range(count))


def setup(work, generator):
    data = os.path.join(work, "data")
    shutil.rmtree(data, ignore_errors=True)
    for command, folder in (("vorna-us", "us"), ("vorna-fr", "fr"), ("undub-package", ".")):
        subprocess.run([generator, command, os.path.join(data, folder)], check=True)


def success(work, program, pack, version, *runner):
    data = os.path.join(work, "data")
    folder = harness.case_folder(work, "success-%s%s" % (version, "-emulated" if runner else ""))
    link(data, folder, "jap_data.dat")
    prefix = "Vorna_us_cd" if version == "us" else "Vorna_fr_cd"
    names = [prefix + "1.bin", prefix + "2.bin"]
    # US: the discs in a folder named on the command line, in English. French: in
    # the current folder, in French.
    if version == "us":
        shown = "discs" + ("\\" if runner else "/")  # the Windows program's separator
        language, discs, args = "en", os.path.join(folder, "discs"), ["discs"]
    else:
        language, discs, args, shown = "fr", folder, [], ""
    link(os.path.join(data, version), discs, *names)
    before = [harness.fingerprint(os.path.join(discs, n)) for n in names]

    status, console = run(folder, [program] + args, language, runner)
    harness.expect_status(status, 0, console)
    t = TEXT[language]
    steps = [t["step1"], t["step2"]]
    lines = sorted([t["disc"] % (1, shown + names[0], t[version], t["track2"]),
                    t["disc"] % (2, shown + names[1], t[version], "")])
    got = harness.sorted_lines(harness.collapse(console, steps), len(t["banner"]), 2)
    harness.expect_text(folder, got, t["banner"] + "".join(lines) +
                        "".join("\n%s(0 %%)[[100]]" % step for step in steps) + t["success"])

    out_prefix = "Vorna_cd" if version == "us" else "Vorna_fr_cd"
    for n in (1, 2):
        image = os.path.join(folder, "Undub_patched", "%s%d_undub.bin" % (out_prefix, n))
        checked = subprocess.run([sys.executable, os.path.join(HERE, "verify.py"), image, os.path.join(discs, names[0]),
                                  os.path.join(discs, names[n - 1]), str(n), version, pack,
                                  os.path.join(folder, "jap_data.dat"), os.path.join(discs, names[0]), str(AUDIO_AT)],
                                 capture_output=True, text=True)
        if checked.returncode != 0:
            fail("disc %d: %s" % (n, checked.stdout + checked.stderr))
        check_cue(image, int(checked.stdout.split()[-1]))
        if version == "us" and os.environ.get("VORNA_UNDUB_SYNTHETIC_PACK"):
            summer = hashlib.sha256()
            with open(image, "rb") as f:
                for piece in iter(lambda: f.read(1 << 20), b""):
                    summer.update(piece)
            digest = summer.hexdigest()
            if digest != SYNTHETIC_US_OUTPUTS[n]:
                fail("disc %d: SHA-256 %s, not the synthetic pack's %s" % (n, digest, SYNTHETIC_US_OUTPUTS[n]))
    if [harness.fingerprint(os.path.join(discs, n)) for n in names] != before:
        fail("an input image changed")
    shutil.rmtree(folder)


def msf(lba):
    f = lba + 150
    return "%02d:%02d:%02d" % (f // 4500, f // 75 % 60, f % 75)


def check_cue(image, t):
    want = ('FILE "%s" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n'
            '  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n'
            '  TRACK 03 AUDIO\r\n    INDEX 00 %s\r\n    INDEX 01 %s\r\n'
            % (os.path.basename(image), msf(t - 1), msf(t), msf(t + 11147), msf(t + 11297)))
    got = open(image[:-3] + "cue", "rb").read().decode("latin-1")
    if got != want:
        fail("CUE sheet of %s:\n%r\n%r" % (image, got, want))


def file_extent(f, name):
    """The first sector of a file of the root directory (in its first sector)."""
    f.seek(16 * RAW + 24)
    pvd = f.read(2048)
    root = struct.unpack_from("<I", pvd, 158)[0]
    f.seek(root * RAW + 24)
    area = f.read(2048)
    pos = 0
    while area[pos]:
        if area[pos + 33:pos + 33 + area[pos + 32]].startswith(name.encode()):
            return struct.unpack_from("<I", area, pos + 2)[0]
        pos += area[pos]
    fail("no %s in the root directory" % name)


def rewrite_edc(f, sector, table):
    """Gives a Form 1 sector the EDC of its subheader and user data as they now are
    (its ECC stays as it was: the program reads the ECC only where the EDC fails)."""
    f.seek(sector * RAW + 16)
    edc = 0
    for b in f.read(2056):
        edc = (edc >> 8) ^ table[(edc ^ b) & 0xFF]
    f.write(struct.pack("<I", edc))


def add_archive_records(image, count):
    """Adds count empty members to disc 1's archive table, in place, each edited
    sector with its new EDC."""
    with open(image, "r+b") as f:
        first = file_extent(f, "VORNDATA.FIL")
        table = bytearray()
        for k in range(16):
            f.seek((first + k) * RAW + 24)
            table += f.read(2048)
        i = 1
        while table[32 * i]:
            i += 1
        for k in range(count):
            record = bytearray(32)
            record[:8] = b"PAD%05d" % k
            struct.pack_into("<II", record, 20, 16, 0)
            table[32 * (i + k):32 * (i + k + 1)] = record
        edc = harness.edc_table()
        for k in range(16):
            f.seek((first + k) * RAW + 24)
            f.write(table[k * 2048:(k + 1) * 2048])
            rewrite_edc(f, first + k, edc)


def failure(work, program, case, *runner):
    data = os.path.join(work, "data")
    folder = harness.case_folder(work, "failure-" + case)
    us1, us2, fr2 = "Vorna_us_cd1.bin", "Vorna_us_cd2.bin", "Vorna_fr_cd2.bin"
    lines = {"en": "", "fr": ""}
    if case != "package_missing" and case != "package_folder" and case != "package_short":
        link(data, folder, "jap_data.dat")
    if case == "package_folder":
        os.makedirs(os.path.join(folder, "jap_data.dat"))
    if case == "package_short":
        with open(os.path.join(folder, "jap_data.dat"), "wb") as f:
            f.truncate(759601920 - 1)
    if case in ("package_missing", "package_folder", "package_short"):
        link(os.path.join(data, "us"), folder, us1, us2)
        key = "invalid" if case == "package_short" else "missing"
    elif case == "one_disc":
        link(os.path.join(data, "us"), folder, us2)
        key = "discs"
        for lang in lines:
            lines[lang] = TEXT[lang]["disc"] % (2, us2, TEXT[lang]["us"], "") + "\n"
    elif case == "mixed_versions":
        link(os.path.join(data, "us"), folder, us1)
        link(os.path.join(data, "fr"), folder, fr2)
        key = "discs"
        for lang in lines:
            t = TEXT[lang]
            lines[lang] = (t["disc"] % (1, us1, t["us"], t["track2"]) + "\n",
                           t["disc"] % (2, fr2, t["fr"], "") + "\n")
    elif case == "no_track2":
        link(os.path.join(data, "us"), folder, us2)
        harness.copy_head(os.path.join(data, "us", us1), os.path.join(folder, us1), DISC1_TRACK * RAW)
        key = "notrack2"
        for lang in lines:
            t = TEXT[lang]
            lines[lang] = "".join(sorted([t["disc"] % (1, us1, t["us"], ""), t["disc"] % (2, us2, t["us"], "")])) + "\n"
    elif case == "toc_full":
        link(os.path.join(data, "us"), folder, us2)
        shutil.copyfile(os.path.join(data, "us", us1), os.path.join(folder, us1))
        add_archive_records(os.path.join(folder, us1), 60)
        key = "toc"
    else:
        fail("unknown case " + case)

    # The emulated Windows program is run in English only: the French run needs a
    # French user language, which the emulator's prefix may not offer.
    for lang in ("en",) if runner else ("en", "fr"):
        status, console = run(folder, [program], lang, runner)
        harness.expect_status(status, 1, console)
        t = TEXT[lang]
        if case == "toc_full":
            got = console.replace(t["step1"] + "(0 %)", "[step1]")
            disc_lines = sorted(got[len(t["banner"]):got.index("\n[step1]")].splitlines(True))
            got = t["banner"] + "".join(disc_lines) + got[got.index("\n[step1]"):]
            want = t["banner"] + "".join(sorted([t["disc"] % (1, us1, t["us"], t["track2"]),
                                                 t["disc"] % (2, us2, t["us"], "")])) + "\n[step1]" + t[key]
        elif case == "no_track2":
            got = harness.sorted_lines(console, len(t["banner"]), 2)
            want = t["banner"] + lines[lang] + t[key]
        elif case == "mixed_versions":
            # Whichever disc the listing gives first decides the version.
            got = console
            want = next((t["banner"] + first + t[key] for first in lines[lang]
                         if console == t["banner"] + first + t[key]), t["banner"] + lines[lang][0] + t[key])
        else:
            got, want = console, t["banner"] + lines[lang] + t[key]
        harness.expect_text(folder, got, want)
    if os.path.exists(os.path.join(folder, "Undub_patched")):
        fail("output written")
    shutil.rmtree(folder)


# Failures of a run part way, in English: the faulty program is the program whose
# file layer fails the operation OSTRAK_FILE_FAULT names (see platform/testing/).
# Each case: the fault (None: the program itself runs), what the folder holds, where
# the run stops (the steps begun, whether the disc lines come first) and the text
# that ends the run.
READ = "\nError : Impossible to read the following file:\n%s\n\n"
WRITE = "\nError : Impossible to write in the following file:\n%s\n\n"
ISO_WRITE = "\nError : Impossible to write data into these ISO files.\n\n"
RAW_AT_LEAST = 20000000  # reads of disc 1 this long: the track-2 scan, the audio
CHUNK_AT_LEAST = 2000000  # reads of the package this long: the rows of step 2
# Disc 1 is read 58 times before step 1, then once per member VORNDATA.FIL keeps.
FAULTS = {
    # name: (fault, setup, steps begun, disc lines, message)
    "search_read": ("read:1:Vorna_us_cd1.bin", "disc1", 0, False, READ % "Vorna_us_cd1.bin"),
    "package_read": ("read:1:jap_data.dat", "discs", 0, False, READ % "jap_data.dat"),
    "extract_read": ("read:100:Vorna_us_cd1.bin", "discs", 1, True, READ % "Vorna_us_cd1.bin"),
    "package_rows": ("read:20:jap_data.dat:%d" % CHUNK_AT_LEAST, "discs", 2, True, READ % "jap_data.dat"),
    "rebuild_write": ("write:3:Vorna_cd2_undub.bin", "discs", 2, True, ISO_WRITE),
    "cue_write": ("write:1:Vorna_cd1_undub.cue", "discs", 2, True, ISO_WRITE),
    "track2_read": ("read:2:Vorna_us_cd1.bin:%d" % RAW_AT_LEAST, "discs", 2, True, READ % "Vorna_us_cd1.bin"),
    "audio_write": ("write:1:Vorna_cd1_undub.bin:34612032", "discs", 2, True,
                    WRITE % "Undub_patched/Vorna_cd1_undub.bin"),
    "audio_resize": ("resize:1:Vorna_cd2_undub.bin", "discs", 2, True, WRITE % "Undub_patched/Vorna_cd2_undub.bin"),
    # The commit: the earlier image moved aside, the second image and the last CUE
    # sheet taking their names; the outputs already moved go back.
    "commit_aside": ("rename:1:Vorna_cd1_undub.bin.old", "discs", 2, True,
                     WRITE % "Undub_patched/Vorna_cd1_undub.bin"),
    "commit_image2": ("rename:1:Vorna_cd2_undub.bin", "discs", 2, True,
                      WRITE % "Undub_patched/Vorna_cd2_undub.bin"),
    "commit_last": ("rename:1:Vorna_cd2_undub.cue", "discs", 2, True,
                    WRITE % "Undub_patched/Vorna_cd2_undub.cue"),
    # The program's own refusals.
    "replace": (None, "no_executable2", 2, True, ISO_WRITE),
    "cut_short": (None, "cut_disc1", 0, False, READ % "Vorna_us_cd1.bin"),
    "damaged_package": (None, "damaged_package", 0, False, TEXT["en"]["invalid"]),
    "own_outputs": (None, "own_outputs", 0, True, WRITE % "Undub_patched/Vorna_cd1_undub.bin"),
    # No room for the planned images, before the first byte is written (the figure
    # needed depends on the pack: N stands for it).
    "space": ("space:1000000", "discs", 2, True,
              WRITE % "Undub_patched/Vorna_cd1_undub.bin" + "Free space: 0 MB, space needed: N MB.\n"),
    # Disc 1's volume descriptor pointing outside the image: its space size, or its
    # root directory's extent.
    "volume_space": (None, "volume_space", 0, False, READ % "Vorna_us_cd1.bin"),
    "volume_root": (None, "volume_root", 0, False, READ % "Vorna_us_cd1.bin"),
    # Files another program holds open (the holder of OSTRAK_HOLD_FILE).
    "locked_package": (None, "discs", 0, False, READ % "jap_data.dat"),
    "locked_disc": (None, "disc1", 0, False, READ % "Vorna_us_cd1.bin"),
}
EARLIER = b"an image an earlier run wrote"


def fault(work, program, faulty, case, *runner):
    data = os.path.join(work, "data")
    folder = harness.case_folder(work, "fault-" + case)
    setting, setup_kind, steps, with_lines, message = FAULTS[case]
    us1, us2 = "Vorna_us_cd1.bin", "Vorna_us_cd2.bin"
    t = TEXT["en"]
    if setup_kind == "damaged_package":
        shutil.copyfile(os.path.join(data, "jap_data.dat"), os.path.join(folder, "jap_data.dat"))
        with open(os.path.join(folder, "jap_data.dat"), "r+b") as f:
            f.seek(200000 * RAW)  # a sector of the voice track, its sync gone
            f.write(bytes(12))
    else:
        link(data, folder, "jap_data.dat")
    args, discs = [], folder
    if setup_kind == "own_outputs":
        # A folder of finished outputs given as the discs' folder: they are the US
        # discs under the names the run would write.
        discs, args = os.path.join(folder, "Undub_patched"), ["Undub_patched"]
        os.makedirs(discs)
        os.link(os.path.join(data, "us", us1), os.path.join(discs, "Vorna_cd1_undub.bin"))
        os.link(os.path.join(data, "us", us2), os.path.join(discs, "Vorna_cd2_undub.bin"))
    elif setup_kind == "cut_disc1":
        # An incomplete copy: the data track ends at sector 200,000 of 246,472.
        harness.copy_head(os.path.join(data, "us", us1), os.path.join(folder, us1), 200000 * RAW + 1000)
    elif setup_kind == "disc1":
        link(os.path.join(data, "us"), folder, us1)
    elif setup_kind in ("volume_space", "volume_root"):
        harness.copy_head(os.path.join(data, "us", us1), os.path.join(folder, us1),
                  os.path.getsize(os.path.join(data, "us", us1)))
        with open(os.path.join(folder, us1), "r+b") as f:
            # Sector 16's user data: the space size at 80, the root record's extent at
            # 156 + 2, each little-endian then big-endian.
            f.seek(16 * RAW + 24 + (80 if setup_kind == "volume_space" else 158))
            f.write(struct.pack("<I", 0x7FFFFFFF) + struct.pack(">I", 0x7FFFFFFF))
    else:
        link(os.path.join(data, "us"), folder, us1)
        if setup_kind == "no_executable2":
            # Disc 2's boot executable renamed SXUS_002.23 in its directory record.
            harness.copy_head(os.path.join(data, "us", us2), os.path.join(folder, us2),
                      os.path.getsize(os.path.join(data, "us", us2)))
            with open(os.path.join(folder, us2), "r+b") as f:
                f.seek(52151)
                f.write(b"3")
        else:
            link(os.path.join(data, "us"), folder, us2)
    inputs = sorted(os.path.join(root, name) for root, _, names in os.walk(folder) for name in names)
    before = [harness.fingerprint(path) for path in inputs]
    if setup_kind != "own_outputs":
        os.makedirs(os.path.join(folder, "Undub_patched"))
        with open(os.path.join(folder, "Undub_patched", "Vorna_cd1_undub.bin"), "wb") as f:
            f.write(EARLIER)

    held = {"locked_package": "jap_data.dat", "locked_disc": us1}.get(case)
    if held:
        holder = subprocess.Popen(list(runner) + [os.environ["OSTRAK_HOLD_FILE"], held], cwd=folder,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  env=harness.environment())
        if holder.stdout.readline().strip() != b"held":
            fail("the holder could not open " + held)
    if setting and setting.startswith("space:"):
        extra = {"OSTRAK_FREE_SPACE": setting[len("space:"):]}
    else:
        extra = {"OSTRAK_FILE_FAULT": setting} if setting else None
    status, console = run(folder, [faulty if setting else program] + args, "en", runner, extra)
    if held:
        holder.communicate(b"\n", timeout=60)
    console = re.sub(r"space needed: [1-9][0-9]* MB", "space needed: N MB", console)
    harness.expect_status(status, 1, console)
    step_names = [t["step1"], t["step2"]]
    got = harness.collapse(console, step_names)
    shown = "Undub_patched" + ("\\" if runner else "/") if args else ""
    lines = ""
    if with_lines:
        lines = "".join(sorted([t["disc"] % (1, shown + ("Vorna_cd1_undub.bin" if args else us1), t["us"], t["track2"]),
                                t["disc"] % (2, shown + ("Vorna_cd2_undub.bin" if args else us2), t["us"], "")]))
        got = harness.sorted_lines(got, len(t["banner"]), 2)
    harness.expect_text(folder, got,
                        t["banner"] + lines + steps_done(console, step_names, steps) + harness.shown(message, runner))

    if [harness.fingerprint(path) for path in inputs] != before:
        fail("an input changed")
    if setup_kind != "own_outputs":
        left = os.listdir(os.path.join(folder, "Undub_patched"))
        if left != ["Vorna_cd1_undub.bin"]:
            fail("left in Undub_patched: %s" % left)
        with open(os.path.join(folder, "Undub_patched", "Vorna_cd1_undub.bin"), "rb") as f:
            if f.read() != EARLIER:
                fail("the earlier run's image changed")
    shutil.rmtree(folder)


# Damaged sectors of disc 1 in what the run reads: (file, sector of the file, the
# (offset, length) spans of its user data flipped). The archive's first sector (its
# table) is read in step 1, MENU.BIN is kept and copied in step 2. One wrong byte is
# mended by the sector's ECC (the run goes on, says so once and writes the images an
# undamaged disc gives); hundreds are beyond it (the run stops with the disc named
# unreadable). The damaged table keeps its form: only names change (bytes 4 to 19 of
# records 3 to 32), which a run without the check would take as they are.
SECTOR_CASES = {
    "archive_corrected": ("VORNDATA.FIL", 0, [(100, 1)]),
    "archive_damaged": ("VORNDATA.FIL", 0, [(32 * r + 4, 16) for r in range(3, 33)]),
    "kept_corrected": ("MENU.BIN", 2, [(100, 1)]),
    "kept_damaged": ("MENU.BIN", 2, [(100, 600)]),
}
CORRECTED = "\nSector %d of \"%s\" was corrected.\n"


def sectors(work, program, case, *runner):
    data = os.path.join(work, "data")
    folder = os.path.join(work, "sectors-%s-%d" % (case, os.getpid()))
    shutil.rmtree(folder, ignore_errors=True)
    name, offset, spans = SECTOR_CASES[case]
    us1, us2 = "Vorna_us_cd1.bin", "Vorna_us_cd2.bin"
    t = TEXT["en"]
    link(data, folder, "jap_data.dat")
    link(os.path.join(data, "us"), folder, us2)
    harness.copy_head(os.path.join(data, "us", us1), os.path.join(folder, us1),
                      os.path.getsize(os.path.join(data, "us", us1)))
    with open(os.path.join(folder, us1), "r+b") as f:
        lba = file_extent(f, name) + offset
        for at, length in spans:
            f.seek(lba * RAW + 24 + at)
            flipped = bytes(b ^ 0x5A for b in f.read(length))
            f.seek(lba * RAW + 24 + at)
            f.write(flipped)
    status, console = run(folder, [program], "en", runner)
    line = CORRECTED % (lba, us1)
    corrected = case.endswith("_corrected")
    if corrected and console.count(line) != 1:
        fail("the corrected sector is not said once:\n%s" % console)
    harness.expect_status(status, 0 if corrected else 1, console)
    steps = 2 if corrected or name == "MENU.BIN" else 1
    step_names = [t["step1"], t["step2"]]
    text = console.replace(line, "")
    got = harness.sorted_lines(harness.collapse(text, step_names), len(t["banner"]), 2)
    lines = "".join(sorted([t["disc"] % (1, us1, t["us"], t["track2"]), t["disc"] % (2, us2, t["us"], "")]))
    harness.expect_text(folder, got, t["banner"] + lines + steps_done(text, step_names, steps) +
                        (t["success"] if corrected else READ % us1))
    outputs = os.path.join(folder, "Undub_patched")
    if corrected and os.environ.get("VORNA_UNDUB_SYNTHETIC_PACK"):
        for n in (1, 2):
            summer = hashlib.sha256()
            with open(os.path.join(outputs, "Vorna_cd%d_undub.bin" % n), "rb") as f:
                for piece in iter(lambda: f.read(1 << 20), b""):
                    summer.update(piece)
            if summer.hexdigest() != SYNTHETIC_US_OUTPUTS[n]:
                fail("disc %d: the image differs from an undamaged run's" % n)
    elif not corrected and os.path.exists(outputs) and os.listdir(outputs):
        fail("left in Undub_patched: %s" % os.listdir(outputs))
    shutil.rmtree(folder)


harness.main({"setup": setup, "success": success, "failure": failure, "fault": fault, "sectors": sectors,
              "cleanup": lambda work: shutil.rmtree(os.path.join(work, "data"), ignore_errors=True)})
