// SPDX-License-Identifier: MIT
// The page: takes the disc images, runs the chosen program of the web build over
// them in a PageVolume, shows its console and its progress, and offers its outputs.
import { PageVolume } from "./volume.js";

const $ = (id) => document.getElementById(id);
const chosen = [];
let pickedFolder = null;
let volume = null;

// What a test reads: "idle", "running" or "done", the program's exit status and
// the text of its console.
const run = { state: "idle", status: null, text: "" };
window.ostrakRun = run;

function showChosen() {
  $("chosen").replaceChildren(
    ...chosen.map((file) => {
      const item = document.createElement("li");
      item.textContent = `${file.name} (${file.size.toLocaleString()} bytes)`;
      return item;
    }),
  );
  $("run").disabled = chosen.length === 0 || run.state === "running";
}

// Files of a folder, or dropped: only the files directly inside keep their names
// (the programs search one folder).
function take(files) {
  for (const file of files) {
    const existing = chosen.findIndex((other) => other.name === file.name);
    if (existing >= 0) chosen.splice(existing, 1);
    chosen.push(file);
  }
  showChosen();
}

$("files").addEventListener("change", (event) => take(event.target.files));
$("folder").addEventListener("change", (event) =>
  take([...event.target.files].filter((file) => file.webkitRelativePath.split("/").length === 2)),
);
const drop = $("drop");
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  take([...event.dataTransfer.files]);
});

if (typeof window.showDirectoryPicker === "function") {
  $("target").addEventListener("click", async () => {
    try {
      pickedFolder = await window.showDirectoryPicker({ mode: "readwrite" });
      $("target-name").textContent = pickedFolder.name;
    } catch (error) {
      // The player closed the picker: the choice stays as it was.
    }
  });
} else {
  $("target").hidden = true;
}

// The console as a terminal shows it: "\r" goes back to the start of the line.
const decoder = new TextDecoder();
const lines = [""];
let lineStart = false;
function consoleText(text) {
  for (const character of text) {
    if (character === "\n") {
      lines.push("");
      lineStart = false;
    } else if (character === "\r") {
      lineStart = true;
    } else {
      if (lineStart) {
        lines[lines.length - 1] = "";
        lineStart = false;
      }
      lines[lines.length - 1] += character;
    }
  }
  run.text = lines.join("\n");
  const view = $("console");
  view.textContent = run.text;
  view.scrollTop = view.scrollHeight;
  showProgress(lines[lines.length - 1]);
}

// The step ("1 sur 4", "1/2", "1 of 4") and percentage ("(42 %)") of the
// program's progress line.
function showProgress(line) {
  const step = line.match(/(\d+)\s*(?:sur|of|\/)\s*(\d+)\s*->\s*(.*?)(?:\((\d+) %\))?\s*$/);
  if (!step) return;
  const [, number, total, title, percent] = step;
  const done = (Number(number) - 1 + (percent === undefined ? 0 : Number(percent) / 100)) / Number(total);
  $("progress").value = Math.round(done * 100);
  $("step").textContent = `${number}/${total} ${title.trim()}`;
}

function byte(code) {
  if (code !== null && code !== undefined) consoleText(decoder.decode(new Uint8Array([code]), { stream: true }));
}

async function outputFolder() {
  if (pickedFolder !== null) return pickedFolder;
  const storage = await navigator.storage.getDirectory();
  await storage.removeEntry("run", { recursive: true }).catch(() => {});
  return storage.getDirectoryHandle("run", { create: true });
}

// The outputs in the private storage, offered as downloads.
async function offerDownloads(folder) {
  const links = [];
  let patched = null;
  try {
    patched = await folder.getDirectoryHandle("Patched");
  } catch (error) {
    return;
  }
  for await (const [name, handle] of patched.entries()) {
    if (handle.kind !== "file") continue;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(await handle.getFile());
    link.download = name;
    link.textContent = name;
    const item = document.createElement("li");
    item.append(link);
    links.push(item);
  }
  links.sort((a, b) => a.textContent.localeCompare(b.textContent));
  $("downloads").replaceChildren(...links);
  $("free").hidden = links.length === 0;
}

$("free").addEventListener("click", async () => {
  for (const link of document.querySelectorAll("#downloads a")) URL.revokeObjectURL(link.href);
  $("downloads").replaceChildren();
  const storage = await navigator.storage.getDirectory();
  await storage.removeEntry("run", { recursive: true }).catch(() => {});
  $("free").hidden = true;
});

$("cancel").addEventListener("click", () => {
  if (volume !== null) volume.cancel();
  $("cancel").disabled = true;
});

$("run").addEventListener("click", async () => {
  run.state = "running";
  run.status = null;
  lines.splice(0, lines.length, "");
  consoleText("");
  $("progress").value = 0;
  $("step").textContent = "";
  $("downloads").replaceChildren();
  $("free").hidden = true;
  $("run").disabled = true;
  $("cancel").disabled = false;
  const name = $("program").value;
  try {
    const folder = await outputFolder();
    volume = new PageVolume([...chosen], folder);
    const createProgram = (await import(`./${name}.js`)).default;
    const program = await createProgram({
      ostrakVolume: volume,
      preRun: [(module) => module.FS.init(() => null, byte, byte)],
    });
    run.status = await program.ccall("main", "number", ["number", "number"], [0, 0], { async: true });
    if (volume.cancelled) {
      await volume.removeMade();
    } else if (run.status === 0) {
      $("progress").value = 100;
      if (pickedFolder === null) await offerDownloads(folder);
    }
  } catch (error) {
    consoleText(`\n${error}\n`);
    run.status = -1;
  }
  volume = null;
  run.state = "done";
  $("cancel").disabled = true;
  showChosen();
});

run.ready = true;
