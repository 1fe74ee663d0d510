// Shared set-up of the browser tests: a development server on a free port
// with fresh folders (so the real back end answers), and headless Chromium.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const serverPath = process.env.WENDLE_DEVSERVER ?? path.join(repo, "build/wendle-devserver");
export const artifactsDir = process.env.WENDLE_ARTIFACTS ?? path.join(repo, "test-artifacts");

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.WENDLE_CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
    timeout: 30_000,
  });
}

// A running development server. `memosFile` is the storage file the back
// end writes; `seedFile` puts a hand-written file there before the page loads.
export async function startServer({ documents = true } = {}) {
  const root = mkdtempSync(path.join(tmpdir(), "wendle-page-"));
  const documentsDir = path.join(root, "Documents");
  const args = ["--data-dir", path.join(root, "data"), "--port", "0"];
  args.push(...(documents ? ["--documents-dir", documentsDir] : ["--no-documents-dir"]));
  const child = spawn(serverPath, args, { stdio: ["ignore", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const firstLine = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("development server did not start")), 10_000);
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`development server exited with ${code}`)));
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(line);
    });
  });
  const match = /^Listening on (http:\/\/127\.0\.0\.1:\d+)\/$/.exec(firstLine);
  if (!match) throw new Error(`unexpected first line: ${firstLine}`);
  const url = match[1];
  const memosFile = path.join(documentsDir, "Wendle", "memos.json");

  async function invoke(name, args = {}) {
    const response = await fetch(`${url}/invoke/${name}`, { method: "POST", body: JSON.stringify(args) });
    const body = await response.json();
    if (!body.ok) throw new Error(`${name} failed: ${body.error}`);
    return body.value;
  }

  return {
    url,
    memosFile,
    invoke,
    async addMemo(title, content, color = "amber") {
      const list = await invoke("save_memo", { payload: { id: null, title, content, color } });
      return list.find((m) => m.title === title.trim());
    },
    seedFile(memos) {
      mkdirSync(path.dirname(memosFile), { recursive: true });
      writeFileSync(memosFile, JSON.stringify(memos, null, 2));
    },
    storedMemos() {
      return JSON.parse(readFileSync(memosFile, "utf8"));
    },
    async clipboard() {
      return (await fetch(`${url}/_dev/clipboard`)).json();
    },
    async failClipboard(text) {
      await fetch(`${url}/_dev/clipboard/fail`, { method: "POST", body: JSON.stringify(text) });
    },
    async stop() {
      lines.close();
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// One page of the board against `server`, with script errors collected so a
// test can assert that none happened.
export async function openBoard(browser, server, { width = 1200, height = 860, initScript } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale: "ko-KR" });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  page.on("dialog", (dialog) => {
    errors.push(new Error(`unexpected dialog: ${dialog.message()}`));
    dialog.dismiss();
  });
  if (initScript) await page.addInitScript(initScript);
  await page.goto(`${server.url}/`);
  await page.waitForSelector(".status-bar");
  return { page, context, errors };
}

export function screenshotPath(name) {
  mkdirSync(artifactsDir, { recursive: true });
  return path.join(artifactsDir, name);
}

// A fresh server and page for one test, torn down even when the test fails;
// the body gets {server, page, context, errors} and must leave no script
// errors behind. `options.seed(server)` runs before the page loads.
export async function withBoard(browser, options, body) {
  const server = await startServer(options.server);
  try {
    await options.seed?.(server);
    const board = await openBoard(browser, server, options.page);
    try {
      await body({ server, ...board });
      if (board.errors.length) throw new Error(`script errors: ${board.errors.map((e) => e.message).join("; ")}`);
    } finally {
      await board.context.close();
    }
  } finally {
    await server.stop();
  }
}

// Polls a condition (sync or async) from the test's side.
export async function waitFor(condition, timeout = 5_000) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error("condition not met in time");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Every command the page sends from now on, as {name, args}, in send order.
export function recordCommands(page) {
  const sent = [];
  page.on("request", (request) => {
    const match = /\/invoke\/([^/?]+)$/.exec(new URL(request.url()).pathname);
    if (match) sent.push({ name: decodeURIComponent(match[1]), args: request.postDataJSON() });
  });
  return sent;
}
