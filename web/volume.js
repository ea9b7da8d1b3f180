// SPDX-License-Identifier: MIT
// The volume a program of the web build works in (platform/web/volume.h): its root
// folder shows the disc images the player gave (read only, read in pieces) beside
// what lies in the output folder (a folder the player picked, or the browser's
// private storage), where everything the program writes goes.

// Answers the failures the program reports as its own messages.
class VolumeError extends Error {}

function parts(path) {
  return path.split("/").filter((part) => part !== "");
}

// A file of the output folder. Writes go to a writable stream kept open while the
// program writes; the browser keeps them aside until the stream closes. A read of
// bytes the open stream has not touched reads the file as it was before the stream
// opened; a read of bytes it wrote first closes it, and the next write opens a new
// one, which copies the file: the ranges written are kept to avoid that where they
// can be.
class OutputFile {
  constructor(handle, size) {
    this.handle = handle;
    this.size = size;
    this.writable = null;
    this.snapshot = null;
    this.written = [];
  }

  async commit() {
    if (this.writable !== null) {
      const writable = this.writable;
      this.writable = null;
      this.snapshot = null;
      this.written = [];
      await writable.close();
    }
  }

  async stream() {
    if (this.writable === null) {
      if (this.snapshot === null) this.snapshot = await this.handle.getFile();
      this.writable = await this.handle.createWritable({ keepExistingData: true });
    }
    return this.writable;
  }

  // Notes [start, end) as written, merged with the ranges it touches.
  touch(start, end) {
    const kept = [];
    for (const [from, to] of this.written) {
      if (to < start || from > end) {
        kept.push([from, to]);
      } else {
        start = Math.min(start, from);
        end = Math.max(end, to);
      }
    }
    kept.push([start, end]);
    this.written = kept;
  }

  touched(start, end) {
    return this.written.some(([from, to]) => from < end && to > start);
  }

  async read(position, length) {
    const end = Math.min(position + length, this.size);
    if (position >= end) return new Uint8Array(0);
    if (this.writable !== null && (this.touched(position, end) || end > this.snapshot.size)) {
      await this.commit();
    }
    if (this.snapshot === null) this.snapshot = await this.handle.getFile();
    return new Uint8Array(await this.snapshot.slice(position, end).arrayBuffer());
  }

  async write(position, bytes) {
    const writable = await this.stream();
    await writable.write({ type: "write", position, data: bytes });
    this.touch(position, position + bytes.length);
    this.size = Math.max(this.size, position + bytes.length);
    return bytes.length;
  }

  async truncate(length) {
    const writable = await this.stream();
    await writable.truncate(length);
    this.touch(Math.min(length, this.size), Math.max(length, this.size));
    this.size = length;
  }
}

// A disc image the player gave.
class InputFile {
  constructor(file) {
    this.file = file;
    this.size = file.size;
  }

  async read(position, length) {
    const end = Math.min(position + length, this.file.size);
    if (position >= end) return new Uint8Array(0);
    return new Uint8Array(await this.file.slice(position, end).arrayBuffer());
  }

  async write() {
    throw new VolumeError("the player's images are only read");
  }

  async truncate() {
    throw new VolumeError("the player's images are only read");
  }

  async commit() {}
}

export class PageVolume {
  // inputs: File objects, shown at the root under their names; output: a
  // FileSystemDirectoryHandle.
  constructor(inputs, output) {
    this.inputs = new Map(inputs.map((file) => [file.name, file]));
    this.output = output;
    this.open_ = new Map();
    this.openPaths = new Set();
    this.nextHandle = 1;
    this.cancelled = false;
    // What the run made in the output folder, for the removal after a Cancel.
    this.made = new Set();
  }

  // After cancel(), every read and write fails: the program stops at its next
  // transfer with its own message, and its clean-up still runs.
  cancel() {
    this.cancelled = true;
  }

  isInput(path) {
    const names = parts(path);
    return names.length === 1 && this.inputs.has(names[0]);
  }

  // The folder handle of the output folder at names, or null.
  async folder(names, create = false) {
    let folder = this.output;
    for (const name of names) {
      try {
        folder = await folder.getDirectoryHandle(name, { create });
      } catch (error) {
        return null;
      }
    }
    return folder;
  }

  async entry(path) {
    const names = parts(path);
    if (names.length === 0) return { kind: "folder", handle: this.output };
    const parent = await this.folder(names.slice(0, -1));
    if (parent === null) return null;
    const name = names[names.length - 1];
    try {
      return { kind: "file", handle: await parent.getFileHandle(name), parent, name };
    } catch (error) {
      // Not a file: perhaps a folder.
    }
    try {
      return { kind: "folder", handle: await parent.getDirectoryHandle(name), parent, name };
    } catch (error) {
      return null;
    }
  }

  async open(path, mode, exclusive) {
    if (this.openPaths.has(path)) return -1;
    let file;
    if (this.isInput(path)) {
      if (mode !== 0 || exclusive) return -1;
      file = new InputFile(this.inputs.get(parts(path)[0]));
    } else {
      const found = await this.entry(path);
      if (found !== null && found.kind !== "file") return -1;
      if (found !== null && exclusive) return -1;
      let handle = found?.handle;
      if (!handle) {
        // Read (0) and write-existing (3) open existing files only.
        if (mode === 0 || mode === 3) return -1;
        const names = parts(path);
        const parent = await this.folder(names.slice(0, -1));
        if (parent === null) return -1;
        handle = await parent.getFileHandle(names[names.length - 1], { create: true });
        this.made.add(path);
      }
      file = new OutputFile(handle, (await handle.getFile()).size);
    }
    const id = this.nextHandle++;
    this.open_.set(id, { file, path });
    this.openPaths.add(path);
    return id;
  }

  file(handle) {
    const open = this.open_.get(handle);
    if (!open) throw new VolumeError("no such handle");
    return open.file;
  }

  async close(handle) {
    const open = this.open_.get(handle);
    if (!open) return;
    this.open_.delete(handle);
    this.openPaths.delete(open.path);
    await open.file.commit();
  }

  async size(handle) {
    return this.file(handle).size;
  }

  async read(handle, position, length) {
    if (this.cancelled) throw new VolumeError("cancelled");
    return this.file(handle).read(position, length);
  }

  async write(handle, position, bytes) {
    if (this.cancelled) throw new VolumeError("cancelled");
    return this.file(handle).write(position, bytes);
  }

  async truncate(handle, length) {
    if (this.cancelled) throw new VolumeError("cancelled");
    await this.file(handle).truncate(length);
    return true;
  }

  async flush(handle) {
    await this.file(handle).commit();
    return true;
  }

  async kind(path) {
    if (this.isInput(path)) return 1;
    const found = await this.entry(path);
    if (found === null) return 0;
    return found.kind === "file" ? 1 : 2;
  }

  async remove(path) {
    if (this.isInput(path) || this.openPaths.has(path)) return false;
    const found = await this.entry(path);
    if (found === null || found.kind !== "file") return false;
    await found.parent.removeEntry(found.name);
    this.made.delete(path);
    return true;
  }

  async rename(from, to) {
    if (this.isInput(from) || this.isInput(to) || this.openPaths.has(from)) return false;
    const source = await this.entry(from);
    if (source === null || source.kind !== "file") return false;
    const target = parts(to);
    const folder = await this.folder(target.slice(0, -1));
    if (folder === null) return false;
    const name = target[target.length - 1];
    const existing = await this.entry(to);
    if (existing !== null && existing.kind !== "file") return false;
    if (typeof source.handle.move === "function") {
      if (existing !== null) await folder.removeEntry(name);
      await source.handle.move(folder, name);
    } else {
      // Without move(): the bytes go over in pieces, then the old name goes.
      const copy = await folder.getFileHandle(name, { create: true });
      const writable = await copy.createWritable();
      await (await source.handle.getFile()).stream().pipeTo(writable);
      await source.parent.removeEntry(source.name);
    }
    this.made.delete(from);
    this.made.add(to);
    return true;
  }

  async makeFolder(path) {
    const names = parts(path);
    const parent = await this.folder(names.slice(0, -1));
    if (parent === null || this.isInput(path)) return false;
    const existed = await this.entry(path);
    await parent.getDirectoryHandle(names[names.length - 1], { create: true });
    if (existed === null) this.made.add(path);
    return true;
  }

  async removeFolder(path) {
    const found = await this.entry(path);
    if (found === null || found.kind !== "folder" || parts(path).length === 0) return false;
    for await (const name of found.handle.keys()) {
      if (name !== undefined) return false;
    }
    await found.parent.removeEntry(found.name);
    this.made.delete(path);
    return true;
  }

  async list(path) {
    const found = await this.entry(path);
    if (found === null || found.kind !== "folder") throw new VolumeError("no such folder");
    const entries = [];
    if (parts(path).length === 0) {
      for (const name of this.inputs.keys()) entries.push({ name, folder: false });
    }
    for await (const [name, handle] of found.handle.entries()) {
      if (parts(path).length === 0 && this.inputs.has(name)) continue;
      entries.push({ name, folder: handle.kind === "directory" });
    }
    return entries;
  }

  async freeBytes() {
    if (!navigator.storage?.estimate) return -1;
    const { quota, usage } = await navigator.storage.estimate();
    return quota === undefined || usage === undefined ? -1 : quota - usage;
  }

  // Removes what the run made, deepest first (after a Cancel).
  async removeMade() {
    const made = [...this.made].sort((a, b) => parts(b).length - parts(a).length);
    for (const path of made) {
      const found = await this.entry(path);
      if (found !== null && found.parent) {
        await found.parent.removeEntry(found.name, { recursive: true }).catch(() => {});
      }
    }
    this.made.clear();
  }
}
