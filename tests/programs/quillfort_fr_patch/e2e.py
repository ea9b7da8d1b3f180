#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of quillfort_fr_patch: the program runs as a process in a scratch
folder on the full-size synthetic US discs, Enter on its input.

  e2e.py setup   <work> <generator>
  e2e.py cleanup <work>
  e2e.py success <work> <program> [runner...]
  e2e.py failure <work> <program> <case> [runner...]
  e2e.py fault   <work> <program> <faulty program> <case> [runner...]
  e2e.py together  <work> <program> [runner...]
  e2e.py interrupt <work> <program> <step> [runner...]
  e2e.py sectors <work> <program> <case> [runner...]

setup writes the US discs once into <work>/discs, with the CRC-32 of each image and
of the French images the program must write (the generator's own rendering); every
case works in a folder of its own (named after the case and the process) that holds
hard links to the discs and copies only what it changes (tests/programs/e2e_harness.py).
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

# The harness module beside the folders; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import e2e_harness as harness  # noqa: E402
from e2e_harness import fail, file_crc, shown  # noqa: E402

IMAGE_SIZE = (718738272, 688700880)
SECTOR = 2352
NAMES = ("Quillfort_us_cd1.bin", "Quillfort_us_cd2.bin")
OUT_NAMES = ("Quillfort_fr_cd1.bin", "Quillfort_fr_cd2.bin")

BANNER = "\n**** Ravelin pour mettre Quillfort sur PS1 en Français (Patch v1.1) ****\n\n\n"
STEPS = ("Etape 1 sur 3 -> Extraction des fichiers... ",
         "Etape 2 sur 3 -> Patchage des fichiers en français... ",
         "Etape 3 sur 3 -> Reconstruction des fichiers ISO... ")
SUCCESS = ("\n\nLe patch a été appliqué avec succès !\n"
           "Les fichiers du jeu patchés en français sont dans le dossier \"Patched\".\n\n"
           "Appuyez sur Entrée pour quitter le programme.")
MISSING = ("Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Quillfort.\n\n"
           "La taille des fichiers doit être la suivante :\nDisque 1 : 718 738 272 octets\n"
           "Disque 2 : 688 700 880 octets\n\nLe CRC32 doit être le suivant :\nDisque 1 : {}\nDisque 2 : {}\n")
BAD_CRC = "\nErreur : La valeur du CRC32 est incorrecte pour le fichier suivant :\n{}\nCRC32 à avoir : {}\n\n"
PATCH_FAILED = "\nErreur : le patchage xdelta a échoué.\n\n"
BUSY = "\nErreur : Une autre exécution du programme travaille déjà dans ce dossier.\n\n"
# What a run leaves only while it works.
RUN_FILES = ("~in.tmp", "~out.tmp", "~lock.tmp", os.path.join("Patched", "~new.tmp"))


def read_crcs(path):
    with open(path) as f:
        return dict(line.split() for line in f)


def disc_line(d, name):
    return "CD%d détecté : %s\n" % (d, name)


def run_program(folder, program, runner, env=None, file_size_limit=None):
    return harness.run(folder, [program], runner, harness.environment(env), file_size_limit=file_size_limit)


def progress_of(text, step):
    return harness.progress_of(text, STEPS, step)


def expect(folder, status, text, want_status, want_text):
    harness.expect_status(status, want_status, text)
    harness.expect_text(folder, harness.collapse(text, STEPS), want_text)
    for temp in ("~in.tmp", "~out.tmp"):
        if os.path.exists(os.path.join(folder, temp)):
            fail("temporary file %s left in %s" % (temp, folder))


def new_case(work, name, linked):
    folder = harness.case_folder(work, name)
    harness.link(os.path.join(work, "discs"), folder, *(NAMES[d] for d in linked))
    return folder


def started(*discs):
    return BANNER + "".join(disc_line(d + 1, NAMES[d]) for d in discs)


def setup(work, generator):
    discs = os.path.join(work, "discs")
    shutil.rmtree(discs, ignore_errors=True)
    subprocess.run([generator, "quillfort-us", discs], check=True)
    french = os.path.join(work, "french")
    subprocess.run([generator, "quillfort-fr", french], check=True)
    with open(os.path.join(discs, "crcs.txt"), "w") as f:
        for d in range(2):
            f.write("us%d %s\n" % (d + 1, file_crc(os.path.join(discs, NAMES[d]))))
            f.write("fr%d %s\n" % (d + 1, file_crc(os.path.join(french, OUT_NAMES[d]))))
            f.write("frsize%d %d\n" % (d + 1, os.path.getsize(os.path.join(french, OUT_NAMES[d]))))
    shutil.rmtree(french)


def success(work, program, *runner):
    crcs = read_crcs(os.path.join(work, "discs", "crcs.txt"))
    folder = new_case(work, "success", (0, 1))
    # Left over from an earlier run: longer than the new image, which must replace it.
    os.makedirs(os.path.join(folder, "Patched"))
    with open(os.path.join(folder, "Patched", OUT_NAMES[0]), "wb") as f:
        f.write(b"\xff" * 4096)
        f.truncate(800 * 1000 * 1000)
    status, text = run_program(folder, program, runner)
    want = started(0, 1) + "".join("\n%s([[100]]" % step for step in STEPS)
    want = want.replace("([[100]]", "(0 %)[[100]]") + SUCCESS
    expect(folder, status, text, 0, want)
    check_outputs(folder, crcs, True)
    shutil.rmtree(folder)


def check_outputs(folder, crcs, full):
    """The images and CUE sheets of a successful run, and its inputs unchanged; every
    sector's header too when full."""
    for d in range(2):
        image = os.path.join(folder, "Patched", OUT_NAMES[d])
        if os.path.getsize(image) != int(crcs["frsize%d" % (d + 1)]):
            fail("disc %d: size %d" % (d + 1, os.path.getsize(image)))
        if file_crc(image) != crcs["fr%d" % (d + 1)]:
            fail("disc %d: the image differs from the French disc" % (d + 1))
        if full:
            check_sectors(image, "disc %d" % (d + 1))
        cue = 'FILE "%s" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n' % OUT_NAMES[d]
        with open(os.path.join(folder, "Patched", OUT_NAMES[d][:-3] + "cue"), "rb") as f:
            if f.read() != cue.encode():
                fail("disc %d: CUE sheet" % (d + 1))
        if file_crc(os.path.join(folder, NAMES[d])) != crcs["us%d" % (d + 1)]:
            fail("disc %d: the input image changed" % (d + 1))


def check_sectors(image, label):
    """Every sector written has the sync and the header of its own position (mode 2);
    the EDC of every 97th Form 1 sector (ECMA-130, over the subheader and user
    data) is checked on its own."""
    table = harness.edc_table()
    sync = b"\x00" + b"\xff" * 10 + b"\x00"
    zero = bytes(SECTOR)
    lba = 0
    with open(image, "rb") as f:
        while True:
            block = f.read(SECTOR * 4096)
            if not block:
                return
            for at in range(0, len(block), SECTOR):
                sector = block[at:at + SECTOR]
                if sector != zero:
                    frame = lba + 150
                    bcd = [(v // 10) * 16 + v % 10 for v in (frame // 4500, frame // 75 % 60, frame % 75)]
                    if sector[:12] != sync or list(sector[12:15]) != bcd or sector[15] != 2:
                        fail("%s: sector %d has another header" % (label, lba))
                    if lba % 97 == 0 and sector[18] & 0x20 == 0:
                        edc = 0
                        for b in sector[16:2072]:
                            edc = (edc >> 8) ^ table[(edc ^ b) & 0xFF]
                        if edc != int.from_bytes(sector[2072:2076], "little"):
                            fail("%s: sector %d has a wrong EDC" % (label, lba))
                lba += 1


def index_entry(image, entry):
    """First sector and size of an entry of the image's game index."""
    with open(image, "rb") as f:
        raw = f.read(24 * SECTOR + 16 * SECTOR)[24 * SECTOR:]
    user = b"".join(raw[k * SECTOR + 24:k * SECTOR + 24 + 2048] for k in range(16))
    sector = int.from_bytes(user[entry * 7:entry * 7 + 3], "little")
    return sector, struct.unpack_from("<i", user, entry * 7 + 3)[0]


def sparse_candidate(work, folder, d, size, edits):
    """A file of size bytes that starts like disc d's image (its first MiB), with
    edits {offset: bytes} applied; the rest is a hole."""
    with open(os.path.join(work, "discs", NAMES[d]), "rb") as f:
        head = bytearray(f.read(1 << 20))
    for offset, data in edits.items():
        head[offset:offset + len(data)] = data
    path = os.path.join(folder, "candidate.bin")
    with open(path, "wb") as f:
        f.write(head[:size])
        f.truncate(size)


def failure(work, program, case, *runner):
    crcs = read_crcs(os.path.join(work, "discs", "crcs.txt"))
    missing = MISSING.format(crcs["us1"], crcs["us2"])
    # Candidates for disc 1 that the search passes over; disc 2 is present.
    passed_over = {
        "longer": (IMAGE_SIZE[0] + 1, {}),
        "shorter": (IMAGE_SIZE[0] - 1, {}),
        "volume_id": (IMAGE_SIZE[0], {37696: b"QUILLFORX"}),
        "boot_name": (IMAGE_SIZE[0], {51897: b"SXUS_004.44"}),
    }
    if case in passed_over or case == "boot_word":
        folder = new_case(work, case, (1,))
        if case == "boot_word":
            with open(os.path.join(work, "discs", NAMES[0]), "rb") as f:
                f.seek(51866)
                extent = int.from_bytes(f.read(4), "little")
            size, edits = IMAGE_SIZE[0], {extent * SECTOR + 5356: b"\x01\x00\x00\x00"}
        else:
            size, edits = passed_over[case]
        sparse_candidate(work, folder, 0, size, edits)
        status, text = run_program(folder, program, runner)
        expect(folder, status, text, 1, started(1) + "\n" + missing)
    elif case == "none":
        folder = new_case(work, case, ())
        status, text = run_program(folder, program, runner)
        expect(folder, status, text, 1, BANNER + missing)
    elif case in ("crc_disc1", "crc_disc2"):
        # One byte of a file the translation reads: disc 1's entry 28, disc 2's
        # entry 17 (its numbering of shared file 22).
        d = 0 if case == "crc_disc1" else 1
        folder = new_case(work, case, (1 - d,))
        image = os.path.join(folder, NAMES[d])
        shutil.copyfile(os.path.join(work, "discs", NAMES[d]), image)
        sector, _ = index_entry(image, 28 if d == 0 else 17)
        harness.flip_byte(image, sector * SECTOR + 24 + 100)
        status, text = run_program(folder, program, runner)
        tail = BAD_CRC.format(NAMES[d], crcs["us%d" % (d + 1)])
        expect(folder, status, text, 1, started(0, 1) + "\n" + STEPS[0] + "(0 %)" + progress_of(text, 0) + tail)
        if os.path.exists(os.path.join(folder, "Patched")):
            fail("Patched written after a CRC failure")
    elif case == "unwritable":
        # "Patched" is a file: the first output image cannot be written.
        folder = new_case(work, case, (0, 1))
        open(os.path.join(folder, "Patched"), "w").close()
        status, text = run_program(folder, program, runner)
        want = started(0, 1) + "".join("\n%s(0 %%)[[100]]" % step for step in STEPS[:2])
        want += "\n" + STEPS[2] + "(0 %)" + progress_of(text, 2)
        want += WRITE.format(shown("Patched/Quillfort_fr_cd1.bin", runner))
        expect(folder, status, text, 1, want)
    elif case == "corrupt_patch":
        # The program with its embedded delta damaged in the middle.
        folder = new_case(work, case, (0, 1))
        with open(program, "rb") as f:
            binary = bytearray(f.read())
        start = binary.find(b"\xd6\xc3\xc4\x00")
        if start < 0:
            fail("no VCDIFF delta in the program")
        for k in range(64):
            binary[start + 400000 + k] ^= 0x5A
        damaged = os.path.join(folder, "damaged_" + os.path.basename(program))
        with open(damaged, "wb") as f:
            f.write(binary)
        os.chmod(damaged, 0o755)
        status, text = run_program(folder, damaged, runner)
        want = started(0, 1) + "\n" + STEPS[0] + "(0 %)[[100]]\n" + STEPS[1] + "(0 %)"
        expect(folder, status, text, 1, want + progress_of(text, 1) + PATCH_FAILED)
    else:
        fail("unknown case " + case)
    shutil.rmtree(folder)


# Failures of a run part way: the faulty program is the program whose file layer
# fails the operation OSTRAK_FILE_FAULT names (see platform/testing/). Each case: the
# fault (None: the program itself runs, on a folder where an output is an input), the
# steps begun and the text that ends the run.
READ = "\nErreur : Impossible de lire le fichier suivant :\n{}\n\n"
WRITE = "\nErreur : Impossible d'écrire dans le fichier suivant :\n{}\n\n"
FAULTS = {
    "search_read": ("read:1:" + NAMES[0], 0, READ.format(NAMES[0])),
    "index_read": ("read:5:" + NAMES[0], 1, READ.format(NAMES[0])),  # after the search's 4
    "extract_read": ("read:8:" + NAMES[0], 1, READ.format(NAMES[0])),
    "append": ("write:1:~in.tmp", 1, WRITE.format("~in.tmp")),
    "new_index_read": ("read:1:~out.tmp", 3, READ.format("~out.tmp")),
    # A piece of a file both discs receive, written to disc 2.
    "rebuild_write": ("write:400:" + OUT_NAMES[1], 3, WRITE.format("Patched/" + OUT_NAMES[1])),
    "cue_write": ("write:1:Quillfort_fr_cd2.cue", 3, WRITE.format("Patched/Quillfort_fr_cd2.cue")),
    "own_output": (None, 0, WRITE.format("Patched/" + OUT_NAMES[0])),
    # Too little room, before the search: no free space (0 MiB for 1,517 needed), and
    # a file-size limit below the larger image (476 MiB for 887).
    "space": ("space:1000000", 0, WRITE.format("Patched/" + OUT_NAMES[0]) +
              "Espace libre : 0 Mo, espace nécessaire : 1517 Mo.\n"),
    "size_limit": ("limit:500000000", 0, WRITE.format("Patched/" + OUT_NAMES[0]) +
                   "Espace libre : 476 Mo, espace nécessaire : 887 Mo.\n"),
    # The commit, when disc 1's image and CUE sheet have taken their names.
    "commit": ("rename:1:" + OUT_NAMES[1], 3, WRITE.format("Patched/" + OUT_NAMES[1])),
}
EARLIER = b"an image an earlier run wrote"


def fault(work, program, faulty, case, *runner):
    setting, steps, message = FAULTS[case]
    folder = new_case(work, "fault-" + case, (0, 1))
    crcs = read_crcs(os.path.join(work, "discs", "crcs.txt"))
    os.makedirs(os.path.join(folder, "Patched"))
    earlier = os.path.join(folder, "Patched", OUT_NAMES[0])
    if setting:
        with open(earlier, "wb") as f:
            f.write(EARLIER)
    else:
        # The output, by another name, is the input image of disc 1.
        os.link(os.path.join(folder, NAMES[0]), earlier)
    env, limit = None, None
    if setting and setting.startswith("space:"):
        env = {"OSTRAK_FREE_SPACE": setting[len("space:"):]}
    elif setting and setting.startswith("limit:"):
        limit = int(setting[len("limit:"):])
    elif setting:
        env = {"OSTRAK_FILE_FAULT": setting}
    status, text = run_program(folder, faulty if setting else program, runner, env, limit)
    want = started(0, 1) if case not in ("search_read", "space", "size_limit") else BANNER
    for step in range(steps):
        want += "\n" + STEPS[step] + "(0 %)" + progress_of(text, step)
    expect(folder, status, text, 1, want + shown(message, runner))
    for d in range(2):
        if file_crc(os.path.join(folder, NAMES[d])) != crcs["us%d" % (d + 1)]:
            fail("disc %d: the input image changed" % (d + 1))
    if os.listdir(os.path.join(folder, "Patched")) != [OUT_NAMES[0]]:
        fail("left in Patched: %s" % os.listdir(os.path.join(folder, "Patched")))
    if setting:
        with open(earlier, "rb") as f:
            if f.read() != EARLIER:
                fail("the earlier run's image changed")
    shutil.rmtree(folder)


def start(folder, program, runner):
    return subprocess.Popen(list(runner) + [program], cwd=folder, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=harness.environment())


def no_run_files(folder, when):
    for name in RUN_FILES:
        if os.path.exists(os.path.join(folder, name)):
            fail("%s left %s" % (name, when))


def together(work, program, *runner):
    """Two runs started at once in one folder: one refuses at once and touches
    nothing, the other writes the French images."""
    crcs = read_crcs(os.path.join(work, "discs", "crcs.txt"))
    folder = new_case(work, "together", (0, 1))
    runs = [start(folder, program, runner) for _ in range(2)]
    results = []
    for run in runs:
        out, _ = run.communicate(b"\n", timeout=900)
        results.append((run.returncode, harness.console_text(out, runner)))
    refused = [text for status, text in results if status == 1 and text == BANNER + BUSY]
    done = [text for status, text in results if status == 0 and text.endswith(SUCCESS)]
    if len(refused) != 1 or len(done) != 1:
        fail("expected one refusal and one success: %r" % results)
    check_outputs(folder, crcs, False)
    no_run_files(folder, "after the runs")
    shutil.rmtree(folder)


def interrupt(work, program, step, *runner):
    """Ctrl+C once the given step has begun: the temporary files, the staged outputs
    and the lock file go, the earlier run's image stays."""
    folder = new_case(work, "interrupt-%s" % step, (0, 1))
    os.makedirs(os.path.join(folder, "Patched"))
    earlier = os.path.join(folder, "Patched", OUT_NAMES[0])
    with open(earlier, "wb") as f:
        f.write(EARLIER)
    run = start(folder, program, runner)
    header = ("\n" + STEPS[int(step) - 1]).encode("cp850" if runner else "utf-8")
    seen = b""
    while header not in seen:
        piece = os.read(run.stdout.fileno(), 4096)
        if not piece:
            fail("the run ended before step %s: %r" % (step, seen))
        seen += piece
    time.sleep(0.5)  # the step's first writes
    run.send_signal(signal.SIGINT)
    try:
        run.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        fail("the run went on after Ctrl+C")
    if run.returncode == 0:
        fail("the run succeeded although interrupted")
    no_run_files(folder, "after Ctrl+C in step %s" % step)
    if os.listdir(os.path.join(folder, "Patched")) != [OUT_NAMES[0]]:
        fail("left in Patched: %s" % os.listdir(os.path.join(folder, "Patched")))
    with open(earlier, "rb") as f:
        if f.read() != EARLIER:
            fail("the earlier run's image changed")
    shutil.rmtree(folder)


# Damaged sectors in files step 3 copies unchanged from an input image: (disc, entry
# of its index, bytes flipped in the user data of the file's third sector). One wrong
# byte is mended by the sector's ECC, the run goes on, says so and writes the French
# images; 600 are beyond the ECC and the run stops with the image named unreadable.
SECTOR_CASES = {
    "corrected": (0, 4149, 1),   # disc 1's filler file, shared numbering
    "damaged": (1, 4143, 600),   # disc 2's filler file (shared 4148)
}
CORRECTED = "\nLe secteur {} de \"{}\" a été corrigé.\n"


def sectors(work, program, case, *runner):
    d, entry, flips = SECTOR_CASES[case]
    crcs = read_crcs(os.path.join(work, "discs", "crcs.txt"))
    folder = new_case(work, "sectors-" + case, (1 - d,))
    image = os.path.join(folder, NAMES[d])
    shutil.copyfile(os.path.join(work, "discs", NAMES[d]), image)
    first, size = index_entry(image, entry)
    if size < 3 * 2048:
        fail("entry %d of disc %d is too small for the case" % (entry, d + 1))
    lba = first + 2
    with open(image, "r+b") as f:
        f.seek(lba * SECTOR + 24 + 300)
        data = bytearray(f.read(flips))
        f.seek(lba * SECTOR + 24 + 300)
        f.write(bytes(b ^ 0x5A for b in data))
    status, text = run_program(folder, program, runner)
    line = CORRECTED.format(lba, NAMES[d])
    if case == "corrected":
        if text.count(line) != 1:
            fail("the corrected sector is not said once: %r" % text[-400:])
        want = started(0, 1) + "".join("\n%s(0 %%)[[100]]" % step for step in STEPS) + SUCCESS
        expect(folder, status, text.replace(line, ""), 0, want)
        crcs["us%d" % (d + 1)] = file_crc(image)  # the damaged input, unchanged by the run
        check_outputs(folder, crcs, False)
    else:
        want = started(0, 1) + "".join("\n%s(0 %%)[[100]]" % step for step in STEPS[:2])
        want += "\n" + STEPS[2] + "(0 %)" + progress_of(text, 2) + READ.format(NAMES[d])
        expect(folder, status, text, 1, want)
        if os.path.exists(os.path.join(folder, "Patched")) and os.listdir(os.path.join(folder, "Patched")):
            fail("left in Patched: %s" % os.listdir(os.path.join(folder, "Patched")))
    shutil.rmtree(folder)


harness.main({"setup": setup, "success": success, "failure": failure, "fault": fault, "sectors": sectors,
              "together": together, "interrupt": interrupt})
