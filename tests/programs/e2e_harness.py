# SPDX-License-Identifier: MIT
"""What the end-to-end tests of the three programs share: each case's own folder with
hard links to the inputs, a run of a program as its player runs it (Enter typed on
its input, natively or through a runner such as wine), the console text read back
with its progress lines checked, and the end of a failed case.

A program's harness imports this module and hands its commands to main():

  e2e.py <command> <work> <arguments...>
"""
import os
import resource
import shutil
import subprocess
import sys
import zlib


def fail(message):
    """Ends the case: the message on standard error, exit status 1."""
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def case_folder(work, name):
    """A new, empty folder for one case, named after the case and the process, so
    that cases of one work folder can run in parallel."""
    folder = os.path.join(work, "%s-%d" % (name, os.getpid()))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def link(source, folder, *names):
    """Hard links to source/<name> in folder, made if missing: inputs cost no copy."""
    os.makedirs(folder, exist_ok=True)
    for name in names:
        os.link(os.path.join(source, name), os.path.join(folder, name))


def copy_head(source, target, size):
    """The first size bytes of source as target."""
    with open(source, "rb") as src, open(target, "wb") as dst:
        while size:
            chunk = src.read(min(size, 1 << 24))
            if not chunk:
                fail("%s is shorter than %d bytes" % (source, size))
            dst.write(chunk)
            size -= len(chunk)


def file_crc(path):
    """The CRC-32 of a file, as 8 upper-case hexadecimal digits."""
    crc = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 24), b""):
            crc = zlib.crc32(block, crc)
    return "%08X" % crc


def fingerprint(path):
    """What tells a changed file: its size, modification time and CRC-32."""
    st = os.stat(path)
    return st.st_size, st.st_mtime_ns, file_crc(path)


def flip_byte(path, offset):
    """Inverts one byte of a file in place."""
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)
        f.seek(offset)
        f.write(bytes([byte[0] ^ 0xFF]))


def edc_table():
    """The byte table of the sectors' EDC (the CRC of polynomial 0x8001801B, bits
    reversed), for cases that check or rewrite a sector's EDC."""
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xD8018001 if c & 1 else c >> 1
        table.append(c)
    return table


def shown(path, runner):
    """A path as the program prints it: with "\\" under Windows (a runner given)."""
    return path.replace("/", "\\") if runner else path


def environment(extra=None, language=None):
    """The environment of a run: wine quiet, the user language when given (a locale
    name), and the variables of extra."""
    env = dict(os.environ, WINEDEBUG="-all")
    if language is not None:
        env.update(LANG=language, LC_ALL="", LC_MESSAGES="")
    env.update(extra or {})
    return env


def run(folder, command, runner, env=None, encoding=None, file_size_limit=None, timeout=900):
    """Runs command (a list) in folder with Enter on its input; returns the exit
    status and the console text with "\\n" line ends. The text is decoded as encoding,
    by default the console's: code page 850 for a Windows program (a runner given),
    UTF-8 otherwise. file_size_limit caps the size of the files it writes."""
    def limit_file_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
    done = subprocess.run(list(runner) + list(command), cwd=folder, input=b"\n",
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          env=env if env is not None else environment(),
                          preexec_fn=limit_file_size if file_size_limit else None)
    return done.returncode, console_text(done.stdout, runner, encoding)


def console_text(raw, runner, encoding=None):
    if encoding is None:
        encoding = "cp850" if runner else "utf-8"
    return raw.decode(encoding, "replace").replace("\r\n", "\n")


def collapse(text, steps):
    """Each step's run of percentage updates ("\\r<step>(N %)" after its header
    "<step>(0 %)") checked, each value above the one before and none above 100, and
    replaced by the last value as "[[N]]"."""
    for step in steps:
        marker = "\r" + step + "("
        parts = text.split(marker)
        last = 0
        for part in parts[1:]:
            number, close, _ = part.partition(" %)")
            if not close or not number.isdigit() or not last < int(number) <= 100:
                fail("progress of %r out of order" % step)
            last = int(number)
        if len(parts) > 1:
            text = parts[0] + "[[%d]]" % last + parts[-1].partition(" %)")[2]
    return text


def progress_of(text, steps, step):
    """The collapsed mark of a step's updates as the text shows them ("" if none):
    for failures whose last percentage depends on where the fault lies."""
    collapsed = collapse(text, steps)
    header = steps[step] + "(0 %)"
    at = collapsed.find(header)
    rest = collapsed[at + len(header):] if at >= 0 else ""
    return rest[:rest.index("]]") + 2] if rest.startswith("[[") else ""


def sorted_lines(text, start, count):
    """text with its count lines from character start in sorted order: for the disc
    lines, which follow the folder listing's order."""
    lines = text[start:].splitlines(True)
    return text[:start] + "".join(sorted(lines[:count])) + "".join(lines[count:])


def expect_text(folder, got, want):
    """Fails unless got is want, leaving both in folder for a diff."""
    if got != want:
        with open(os.path.join(folder, "console.expected"), "w", encoding="utf-8") as f:
            f.write(want)
        with open(os.path.join(folder, "console.got"), "w", encoding="utf-8") as f:
            f.write(got)
        fail("console text differs: diff %s/console.expected %s/console.got" % (folder, folder))


def expect_status(status, want, text):
    if status != want:
        fail("exit status %d, expected %d; console:\n%s" % (status, want, text))


def main(commands):
    """Runs the command that argv names: commands maps each name to a function of
    (work, arguments...). "cleanup" removes the work folder unless the harness has
    its own."""
    if len(sys.argv) < 3:
        fail("usage: %s <command> <work> <arguments...>" % os.path.basename(sys.argv[0]))
    command, work = sys.argv[1], sys.argv[2]
    if command == "cleanup" and command not in commands:
        shutil.rmtree(work, ignore_errors=True)
        return
    if command not in commands:
        fail("unknown command " + command)
    commands[command](work, *sys.argv[3:])
