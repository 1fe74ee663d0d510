// The patched document against a full rebuild: a few hundred seeded random
// actions, and after each one the document must equal what the page draws
// from scratch from the same state, with the focus and caret where the rules
// put them. Also: an input method composing Korean in the search field.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, withBoard } from "./harness.js";
import { randomActions } from "./random_actions.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Several hundred steps take minutes on a loaded machine.
test("random actions: after each one the document equals a full rebuild, and focus and caret follow the rules", { timeout: 540_000 }, () =>
  randomActions(browser, { memos: 40, steps: Number(process.env.WENDLE_EQUIVALENCE_STEPS ?? 250), seed: 20261216 }));

test("an input method composing 회의실 in the search field filters as it goes and ends with the word", async () => {
  const seed = async (server) => {
    await server.addMemo("회의실 예약", "3층");
    await server.addMemo("장보기", "우유");
  };
  await withBoard(browser, { seed }, async ({ page }) => {
    await page.focus("#memo-search");
    const cdp = await page.context().newCDPSession(page);
    // Two-set Hangul: each key press recomposes the syllable in progress.
    const steps = [
      ["ㅎ", null], ["호", null], ["회", null], ["회", "회"],
      ["ㅇ", null], ["으", null], ["의", null], ["의", "의"],
      ["ㅅ", null], ["시", null], ["실", null], ["실", "실"],
    ];
    for (const [composing, commit] of steps) {
      if (commit) await cdp.send("Input.insertText", { text: commit });
      else await cdp.send("Input.imeSetComposition", { text: composing, selectionStart: composing.length, selectionEnd: composing.length });
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    assert.equal(await page.inputValue("#memo-search"), "회의실");
    assert.deepEqual(await page.locator(".memo-card .memo-title").allTextContents(), ["회의실 예약"]);
    assert.equal(await page.evaluate(() => document.activeElement.id), "memo-search");
  });
});
