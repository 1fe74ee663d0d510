// The memo editor in headless Chromium against the real back end.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, test } from "node:test";

import { launchBrowser, screenshotPath, withBoard as withFreshBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const withBoard = (seed, body) => withFreshBoard(browser, { seed }, body);

const flash = (page) => page.locator(".flash-message").textContent();
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? null);
const activeSwatches = (page) =>
  page.locator(".editor-color-grid .color-swatch.is-active").evaluateAll((els) => els.map((e) => e.dataset.color));
const fieldAccent = (page, selector) =>
  page.locator(selector).evaluate((el) => el.style.getPropertyValue("--memo-accent"));

test("a new memo: empty draft, colour picking keeps the texts, the save button stores it and closes", async () => {
  await withBoard(null, async ({ page, server }) => {
    await page.click(".add-button");
    assert.equal(await page.locator(".editor-modal h2").textContent(), "새 메모 작성");
    assert.equal(await page.locator(".eyebrow").textContent(), "메모 편집");
    assert.equal(await page.inputValue("#memo-title"), "");
    assert.equal(await page.inputValue("#memo-editor"), "");
    assert.equal(await page.getAttribute("#memo-title", "placeholder"), "메모 제목을 입력하세요.");
    assert.equal(await page.getAttribute("#memo-editor", "placeholder"), "복사될 실제 내용을 입력하세요.");
    assert.deepEqual(await activeSwatches(page), ["amber"]);
    assert.equal(await page.locator(".editor-hint").textContent(), "좌클릭 시 제목이 아니라 내용만 클립보드에 복사됩니다.");
    assert.equal(await focusedId(page), "memo-editor", "the content field takes the focus, not the title");
    assert.deepEqual(
      await page.locator(".editor-label").evaluateAll((els) => els.map((e) => [e.textContent, e.getAttribute("for")])),
      [["제목", "memo-title"], ["메모 색상", null], ["내용", "memo-editor"]],
    );

    await page.click("#memo-title");
    await page.keyboard.type("  장보기  ");
    await page.click("#memo-editor");
    await page.keyboard.type("\n\n우유\n달걀 <2개> & \"빵\"");
    await page.click("#memo-title");
    await page.click('.editor-color-grid [data-color="sky"]');
    assert.equal(await page.inputValue("#memo-title"), "  장보기  ");
    assert.equal(await page.inputValue("#memo-editor"), "\n\n우유\n달걀 <2개> & \"빵\"");
    assert.deepEqual(await activeSwatches(page), ["sky"]);
    assert.equal(await fieldAccent(page, "#memo-title"), "#0ea5e9");
    assert.equal(await fieldAccent(page, "#memo-editor"), "#0ea5e9");
    assert.equal(await focusedId(page), "memo-editor", "picking a colour moves the focus to the content");
    await page.screenshot({ path: screenshotPath("editor.png") });

    await page.click('[data-action="save-editor"]');
    await page.waitForSelector(".modal-backdrop", { state: "detached" });
    assert.equal(await flash(page), "새 메모가 저장되었습니다.");
    const stored = server.storedMemos();
    assert.equal(stored.length, 1);
    assert.deepEqual([stored[0].title, stored[0].content, stored[0].color], ["장보기", "우유\n달걀 <2개> & \"빵\"", "sky"]);
    assert.equal(await page.locator(".memo-card .memo-title").textContent(), "장보기");
  });
});

test("editing by right click: filled draft, Ctrl+S keeps it open, Ctrl+Enter saves and closes", async () => {
  let memo;
  const seed = async (server) => {
    memo = await server.addMemo("원래 제목", "원래 내용", "violet");
    await server.invoke("copy_memo_to_clipboard", { id: memo.id });
    await server.invoke("copy_memo_to_clipboard", { id: memo.id });
  };
  await withBoard(seed, async ({ page, server }) => {
    await page.locator(".memo-card .menu-button").click();
    await page.locator(".memo-card").click({ button: "right" });
    assert.equal(await page.locator(".memo-menu").count(), 0, "the right click closes the card menu");
    assert.equal(await page.locator(".editor-modal h2").textContent(), "메모 수정");
    assert.equal(await page.inputValue("#memo-title"), "원래 제목");
    assert.equal(await page.inputValue("#memo-editor"), "원래 내용");
    assert.deepEqual(await activeSwatches(page), ["violet"]);
    assert.match(await page.locator(".editor-hint").textContent(), / 복사 2회$/);

    await page.keyboard.type(" 추가");
    await page.keyboard.press("Control+s");
    await page.waitForSelector(".flash-message");
    assert.equal(await flash(page), "메모가 수정되었습니다.");
    assert.equal(await page.locator(".editor-modal h2").textContent(), "메모 수정");
    assert.equal(await page.inputValue("#memo-editor"), "원래 내용 추가");
    assert.equal(server.storedMemos()[0].content, "원래 내용 추가");
    assert.equal(await focusedId(page), "memo-editor");

    await page.click("#memo-title");
    await page.keyboard.press("End");
    await page.keyboard.type("!");
    await page.keyboard.press("Control+Enter");
    await page.waitForSelector(".modal-backdrop", { state: "detached" });
    const stored = server.storedMemos();
    assert.equal(stored.length, 1, "an edit never creates a memo");
    assert.deepEqual([stored[0].id, stored[0].title, stored[0].use_count], [memo.id, "원래 제목!", 2]);
  });
});

test("a refused save shows the back end's text and keeps every typed character", async () => {
  await withBoard(null, async ({ page, server }) => {
    await page.click(".add-button");
    await page.fill("#memo-title", "   ");
    await page.fill("#memo-editor", "  본문은 있음\n");
    await page.click('[data-action="save-editor"]');
    await page.waitForSelector(".flash-message");
    assert.equal(await flash(page), "저장 실패: 메모 제목이 비어 있습니다.");
    assert.equal(await page.locator(".editor-modal h2").textContent(), "새 메모 작성");
    assert.equal(await page.inputValue("#memo-title"), "   ");
    assert.equal(await page.inputValue("#memo-editor"), "  본문은 있음\n");
    assert.equal(existsSync(server.memosFile), false, "nothing was stored");

    await page.fill("#memo-title", "제목");
    await page.keyboard.press("Control+Enter");
    await page.waitForSelector(".modal-backdrop", { state: "detached" });
    assert.equal(await flash(page), "새 메모가 저장되었습니다.");
  });
});

test("closing: only a direct click on the backdrop or on 닫기; clicks inside and Escape keep it open", async () => {
  await withBoard(null, async ({ page }) => {
    await page.click(".add-button");
    await page.fill("#memo-editor", "draft");
    for (const selector of [".editor-modal h2", ".eyebrow", ".editor-label >> nth=1", ".editor-hint", ".editor-fields"]) {
      await page.locator(selector).click({ position: { x: 2, y: 2 } });
      assert.equal(await page.locator(".modal-backdrop").count(), 1, `still open after a click on ${selector}`);
    }
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".modal-backdrop").count(), 1);
    assert.equal(await page.inputValue("#memo-editor"), "draft");

    await page.mouse.click(5, 5);
    assert.equal(await page.locator(".modal-backdrop").count(), 0);

    await page.click(".add-button");
    assert.equal(await page.inputValue("#memo-editor"), "", "the dropped draft does not come back");
    // The page patches its document, so renders are counted by the page.
    const rendersBefore = await page.evaluate(() => window.__wendleBoard.renderCount());
    await page.click('.editor-header [data-action="close-editor"]');
    assert.equal(await page.locator(".modal-backdrop").count(), 0);
    assert.equal(
      await page.evaluate(() => window.__wendleBoard.renderCount()) - rendersBefore,
      1,
      "닫기 closes once, not again at the backdrop",
    );
    assert.equal(await page.locator(".flash-message").count(), 0, "closing sends nothing");
  });
});

test("a new memo kept open by Ctrl+S stays new: a second Ctrl+S creates another; Ctrl+N empties the draft", async () => {
  await withBoard(null, async ({ page, server }) => {
    await page.click(".add-button");
    await page.fill("#memo-title", "반복");
    await page.fill("#memo-editor", "같은 초안");
    await page.keyboard.press("Control+s");
    await page.waitForSelector(".flash-message");
    assert.equal(await page.locator(".editor-modal h2").textContent(), "새 메모 작성");
    await page.keyboard.press("Control+s");
    await page.waitForFunction(() => document.querySelectorAll(".memo-card").length === 2);
    assert.deepEqual(server.storedMemos().map((m) => m.title), ["반복", "반복"]);

    await page.keyboard.press("Control+n");
    assert.equal(await page.inputValue("#memo-title"), "");
    assert.equal(await page.inputValue("#memo-editor"), "");
    assert.deepEqual(await activeSwatches(page), ["amber"]);
  });
});
