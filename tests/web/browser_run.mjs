// SPDX-License-Identifier: MIT
// Runs a program of the web build through its page in headless Chromium, driven over
// the DevTools protocol, and prints what happened as one line of JSON.
//
//   node --experimental-websocket browser_run.mjs <site folder> <program> <work folder>
//        [--cancel-at <percent>] <disc image>...
//
// The page is served from 127.0.0.1 and given the images through its file input; it
// writes into the browser's private storage and offers the outputs as downloads,
// which land in <work folder>/downloads. <work folder>/page.png is the page at the
// end. With --cancel-at, Cancel is pressed once the progress bar reaches the
// percentage. The JSON holds the exit status, the console's text, the downloads and
// what the private storage still holds.
import { spawn } from "node:child_process";
import { createReadStream, promises as fs } from "node:fs";
import http from "node:http";
import path from "node:path";

const args = process.argv.slice(2);
const [site, program, work] = args.splice(0, 3);
let cancelAt = null;
if (args[0] === "--cancel-at") cancelAt = Number(args.splice(0, 2)[1]);
const discs = args.map((disc) => path.resolve(disc));
const downloads = path.resolve(work, "downloads");
await fs.mkdir(downloads, { recursive: true });

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
const server = http.createServer(async (request, response) => {
  const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  const file = path.join(site, name === "/" ? "index.html" : path.normalize(name));
  const stat = await fs.stat(file).catch(() => null);
  if (stat === null || !stat.isFile() || !file.startsWith(path.resolve(site))) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream" });
  createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const address = `http://127.0.0.1:${server.address().port}/`;

const profile = path.resolve(work, "profile");
const browser = spawn("/usr/bin/chromium", [
  "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
  "--remote-debugging-port=0", `--user-data-dir=${profile}`, "about:blank",
], { stdio: ["ignore", "ignore", "pipe"] });
const endpoint = await new Promise((resolve, reject) => {
  let seen = "";
  browser.stderr.on("data", (chunk) => {
    seen += chunk;
    const found = seen.match(/DevTools listening on (ws:\/\/\S+)/);
    if (found) resolve(found[1]);
  });
  browser.on("exit", () => reject(new Error(`chromium ended: ${seen}`)));
});

// The DevTools protocol: numbered calls, answers and events.
const socket = new WebSocket(endpoint);
await new Promise((resolve) => socket.addEventListener("open", resolve, { once: true }));
let nextId = 1;
const waiting = new Map();
const listeners = [];
socket.addEventListener("message", (event) => {
  const message = JSON.parse(event.data);
  if (message.id !== undefined) {
    const call = waiting.get(message.id);
    waiting.delete(message.id);
    if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
    else call.resolve(message.result);
  } else {
    for (const listener of listeners) listener(message);
  }
});
function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  socket.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject, method }));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const { targetId } = await send("Target.createTarget", { url: "about:blank" });
const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
const page = (method, params) => send(method, params, sessionId);
async function evaluate(expression) {
  const { result, exceptionDetails } = await page("Runtime.evaluate", {
    expression, awaitPromise: true, returnByValue: true,
  });
  if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description}`);
  return result.value;
}
async function until(expression, seconds) {
  for (let waited = 0; waited < seconds * 10; ++waited) {
    if (await evaluate(expression)) return;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${expression}`);
}

const completed = new Set();
listeners.push((message) => {
  if (message.method === "Browser.downloadProgress" && message.params.state === "completed") {
    completed.add(message.params.guid);
  }
});
await send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
await page("Page.navigate", { url: address });
await until("window.ostrakRun?.ready === true", 30);

const { root } = await page("DOM.getDocument", {});
const { nodeId } = await page("DOM.querySelector", { nodeId: root.nodeId, selector: "#files" });
await page("DOM.setFileInputFiles", { nodeId, files: discs });
await evaluate(`document.getElementById("program").value = ${JSON.stringify(program)}`);
const started = Date.now();
await evaluate(`document.getElementById("run").click()`);
if (cancelAt !== null) {
  await until(`document.getElementById("progress").value >= ${cancelAt} || window.ostrakRun.state === "done"`, 600);
  await evaluate(`document.getElementById("cancel").click()`);
}
await until(`window.ostrakRun.state === "done"`, 1200);
const seconds = (Date.now() - started) / 1000;

// The outputs, downloaded one after the other.
const offered = await evaluate(`[...document.querySelectorAll("#downloads a")].map((a) => a.download)`);
for (let i = 0; i < offered.length; ++i) {
  await evaluate(`document.querySelectorAll("#downloads a")[${i}].click()`);
  for (let waited = 0; completed.size <= i; ++waited) {
    if (waited > 6000) throw new Error(`download of ${offered[i]} did not end`);
    await sleep(100);
  }
}
const { data } = await page("Page.captureScreenshot", { format: "png", captureBeyondViewport: true });
await fs.writeFile(path.resolve(work, "page.png"), Buffer.from(data, "base64"));

// Everything left in the private storage, as paths.
const left = await evaluate(`(async () => {
  const names = [];
  async function walk(folder, prefix) {
    for await (const [name, handle] of folder.entries()) {
      names.push(prefix + name);
      if (handle.kind === "directory") await walk(handle, prefix + name + "/");
    }
  }
  await walk(await navigator.storage.getDirectory(), "");
  return names;
})()`);
const runState = await evaluate("({ status: window.ostrakRun.status, text: window.ostrakRun.text })");
console.log(JSON.stringify({ ...runState, seconds, downloads: offered, left }));

socket.close();
browser.kill();
server.close();
