// Another writer changes the memo file under the board (a sync client, a
// second machine): the board follows, and what the store did is said.
import assert from "node:assert/strict";
import { renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, waitFor, withBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const memo = (id, content) => ({
  id,
  title: id,
  content,
  color: "sky",
  completed: true,
  use_count: 0,
  pinned: false,
  sort_order: 0,
  created_at: "2025-01-01T00:00:00Z",
  updated_at: "2025-01-01T00:00:00Z",
});

// As sync clients do: a new file renamed over the old one.
function renameIntoPlace(server, memos) {
  const temp = path.join(path.dirname(server.memosFile), ".sync-tmp");
  writeFileSync(temp, JSON.stringify(memos));
  renameSync(temp, server.memosFile);
}

const titles = (page) => page.locator(".memo-card .memo-title").allTextContents();
const flash = (page) => page.locator(".flash-message").textContent();

test("the changed-file event redraws the board and an open editor keeps its draft", async () => {
  const seed = (server) => server.seedFile([memo("a", "A"), memo("b", "B")]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    await page.click('.memo-card[data-id="b"]', { button: "right" });
    await page.fill("#memo-editor", "B, rewritten here");

    // Elsewhere, b was deleted and x added.
    renameIntoPlace(server, [memo("a", "A"), memo("x", "X")]);
    await page.evaluate(() => window.__wendleDevWindow.memosChanged());
    await waitFor(async () => (await titles(page)).includes("x"));
    assert.deepEqual((await titles(page)).sort(), ["a", "x"]);
    assert.equal(await flash(page), "다른 기기에서 바뀐 메모를 불러왔습니다.");
    assert.equal(await page.inputValue("#memo-editor"), "B, rewritten here");

    // Its memo is gone, so saving the draft makes it again.
    await page.click('[data-action="save-editor"]');
    await page.waitForSelector(".modal-backdrop", { state: "detached" });
    assert.deepEqual(
      server.storedMemos().map((m) => m.content).sort(),
      ["A", "B, rewritten here", "X"],
    );
  });
});

test("a save that merged another writer's memo shows it and says so", async () => {
  const seed = (server) => server.seedFile([memo("a", "A")]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    renameIntoPlace(server, [memo("a", "A"), memo("x", "X")]);
    await page.click(".add-button");
    await page.fill("#memo-title", "mine");
    await page.fill("#memo-editor", "mine");
    await page.click('[data-action="save-editor"]');
    await page.waitForSelector(".modal-backdrop", { state: "detached" });
    assert.equal(await flash(page), "다른 기기의 변경과 합쳐 저장했습니다.");
    assert.deepEqual((await titles(page)).sort(), ["a", "mine", "x"]);
  });
});
