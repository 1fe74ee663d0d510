// Selection mode against the real back end: the long press (on the browser's
// controlled clock), selecting and clearing, bulk moves, deleting from the
// bar, the keys and the card menu, and what each does to the selection.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, recordCommands, waitFor, withBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const flash = async (page) => ((await page.locator(".flash-message").count()) ? page.locator(".flash-message").textContent() : "");
const titles = (page) => page.locator(".memo-card .memo-title").allTextContents();
const selectedTitles = (page) => page.locator(".memo-card.is-selected .memo-title").allTextContents();
const countText = (page) => page.locator(".selection-bar span").textContent();
const inSelectionMode = async (page) => (await page.locator(".selection-bar").count()) === 1;
const card = (page, title) => page.locator(".memo-card", { has: page.locator(`.memo-title:text-is("${title}")`) });

async function seedMemos(server, names, pinned = []) {
  for (const name of names) await server.addMemo(name, `${name} 내용`);
  for (const name of pinned) {
    const memo = server.storedMemos().find((m) => m.title === name);
    await server.invoke("toggle_pin", { id: memo.id });
  }
}

// Takes the page's timers under the test's control, with time standing still
// until the test moves it.
async function pauseClock(page) {
  const start = new Date("2026-03-02T09:00:00Z");
  await page.clock.install({ time: start });
  await page.clock.pauseAt(new Date(start.getTime() + 60_000));
}

async function pressOn(page, locator, button = "left") {
  const box = await locator.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down({ button });
}

test("a long press selects its card with the message; the release neither deselects nor copies", async () => {
  const seed = (server) => seedMemos(server, ["하나", "둘", "셋"], ["셋"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    await pauseClock(page);
    await pressOn(page, card(page, "둘"));
    await page.clock.runFor(1499);
    assert.equal(await inSelectionMode(page), false, "not yet at 1499 ms");
    await page.clock.runFor(1);
    assert.equal(await flash(page), "선택 모드로 전환했습니다.");
    assert.deepEqual(await selectedTitles(page), ["둘"]);
    assert.equal(await countText(page), "1개 선택");
    await page.evaluate(() => {
      window.__releaseClicks = [];
      document.addEventListener("click", (e) => window.__releaseClicks.push(e.target.closest?.(".memo-card")?.dataset.id ?? null), {
        capture: true,
        once: true,
      });
    });
    await page.mouse.up();
    assert.deepEqual(await selectedTitles(page), ["둘"], "the release keeps the card selected");
    assert.equal((await server.clipboard()).writes, 0, "the release copies nothing");

    // Exactly one click on the card is consumed: the release's own, or, when
    // the release produced none on the card, the next one.
    const releaseClickedCard = (await page.evaluate(() => window.__releaseClicks))[0] === (await card(page, "둘").getAttribute("data-id"));
    if (!releaseClickedCard) {
      await card(page, "둘").click();
      assert.deepEqual(await selectedTitles(page), ["둘"], "the first later click is consumed");
    }
    await card(page, "둘").click();
    assert.equal(await inSelectionMode(page), false, "deselecting the last card leaves the mode");
    assert.equal((await server.clipboard()).writes, 0);

    // Pinned cards take a long press too.
    await pressOn(page, card(page, "셋"));
    await page.clock.runFor(1500);
    await page.mouse.up();
    assert.deepEqual(await selectedTitles(page), ["셋"]);
  });
});

test("no long press: a short press copies, a right press opens the editor, leaving the card cancels, selection mode starts none", async () => {
  const seed = (server) => seedMemos(server, ["하나", "둘", "셋"], ["셋"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    await pauseClock(page);
    await pressOn(page, card(page, "하나"));
    await page.clock.runFor(1000);
    await page.mouse.up();
    await waitFor(async () => (await flash(page)) === "메모 내용을 클립보드에 복사했습니다.");
    await page.clock.runFor(2000);
    assert.equal(await inSelectionMode(page), false, "a short press is a copy");

    await pressOn(page, card(page, "둘"), "right");
    await page.clock.runFor(2000);
    await page.mouse.up({ button: "right" });
    assert.equal(await page.locator(".editor-modal h2").textContent(), "메모 수정");
    await page.click('.ghost-button[data-action="close-editor"]');
    assert.equal(await inSelectionMode(page), false, "the right button starts no long press");

    // The pinned card is not draggable, so moving off it is a plain leave.
    await pressOn(page, card(page, "셋"));
    await page.mouse.move(5, 5, { steps: 4 });
    await page.clock.runFor(2000);
    await page.mouse.up();
    assert.equal(await inSelectionMode(page), false, "leaving the card cancels");

    await page.click('[data-action="toggle-selection-mode"]');
    await card(page, "하나").click();
    await pressOn(page, card(page, "하나"));
    await page.clock.runFor(2000);
    await page.mouse.up();
    assert.equal(await inSelectionMode(page), false, "in selection mode the press was an ordinary click that deselected");
    assert.equal(await flash(page), "메모 내용을 클립보드에 복사했습니다.", "no long-press message");
    assert.equal((await server.clipboard()).writes, 1);
  });
});

test("selection mode: its button, 해제 keeps the mode at 0개 선택, the selection survives a search and is counted", async () => {
  const seed = (server) => seedMemos(server, ["하나", "둘", "셋"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    await page.click('[data-action="toggle-selection-mode"]');
    assert.equal(await countText(page), "0개 선택");
    await card(page, "셋").click();
    await card(page, "하나").click();
    assert.equal(await countText(page), "2개 선택");
    await page.click("#memo-search");
    await page.keyboard.type("둘");
    assert.deepEqual(await titles(page), ["둘"]);
    assert.equal(await countText(page), "2개 선택", "hidden selected cards stay counted");
    await page.fill("#memo-search", "");

    await page.click('[data-action="clear-selection"]');
    assert.equal(await countText(page), "0개 선택");
    assert.deepEqual(await selectedTitles(page), []);
    assert.equal(await page.locator('.selection-bar [data-action="toggle-selection-mode"]').textContent(), "선택 모드 종료");

    await card(page, "둘").click();
    await page.click('.selection-bar [data-action="toggle-selection-mode"]');
    assert.equal(await inSelectionMode(page), false, "leaving by the button clears the selection");
    assert.equal(await page.locator(".memo-card.is-selected").count(), 0);
    await page.click('[data-action="toggle-selection-mode"]');
    assert.equal(await countText(page), "0개 선택", "the selection was cleared, not kept");
    assert.equal((await server.clipboard()).writes, 0);
    assert.equal(await flash(page), "", "selecting sets no message");
  });
});

test("bulk moves send the selection in selection order and show the back end's order; a refused move shows its text", async () => {
  const seed = (server) => seedMemos(server, ["핀", "A", "B", "C", "D", "E"], ["핀"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    const sent = recordCommands(page);
    await page.click('[data-action="toggle-selection-mode"]');
    await page.click('[data-action="move-selected-up"]');
    assert.equal(sent.length, 0, "an empty selection moves nothing");

    await card(page, "D").click();
    await card(page, "B").click();
    await page.click('[data-action="move-selected-up"]');
    await waitFor(async () => (await flash(page)) === "선택 메모를 위로 이동했습니다.");
    assert.deepEqual(await titles(page), ["핀", "B", "A", "D", "C", "E"]);
    const ids = (...names) => names.map((n) => server.storedMemos().find((m) => m.title === n).id);
    assert.deepEqual(sent, [{ name: "bulk_move_memos", args: { ids: ids("D", "B"), direction: "up" } }]);
    assert.equal(await countText(page), "2개 선택", "the selection stays");

    await page.click('[data-action="move-selected-down"]');
    await page.click('[data-action="move-selected-down"]');
    await waitFor(async () => sent.length === 3 && (await titles(page)).join() === "핀,A,C,B,E,D");
    assert.equal(await flash(page), "선택 메모를 아래로 이동했습니다.");
    assert.deepEqual(server.storedMemos().map((m) => m.title), ["핀", "A", "C", "B", "E", "D"]);

    await card(page, "핀").click();
    await page.click('[data-action="move-selected-up"]');
    await waitFor(async () => (await flash(page)).startsWith("이동 실패"));
    assert.equal(await flash(page), "이동 실패: 즐겨찾기 메모는 드래그 정렬 대상이 아닙니다.");
    assert.deepEqual(await titles(page), ["핀", "A", "C", "B", "E", "D"]);
    assert.equal(await countText(page), "3개 선택");
    // A failed move drops the undo snapshot: Ctrl+Z sends nothing.
    await page.locator(".status-bar").click();
    await page.keyboard.press("Control+z");
    assert.equal(sent.length, 4);
    assert.equal(await flash(page), "이동 실패: 즐겨찾기 메모는 드래그 정렬 대상이 아닙니다.");
  });
});

test("deleting the selection: the bar button and the Delete and Backspace keys, never Backspace in the search field", async () => {
  const seed = (server) => seedMemos(server, ["하나", "둘", "셋", "넷", "다섯"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    const sent = recordCommands(page);
    await page.click('[data-action="toggle-selection-mode"]');
    await page.click('[data-action="delete-selected"]');
    await page.keyboard.press("Delete");
    assert.equal(sent.length, 0, "an empty selection deletes nothing");
    assert.equal(await flash(page), "");

    await card(page, "넷").click();
    await card(page, "둘").click();
    await page.click("#memo-search");
    await page.keyboard.type("xy");
    await page.keyboard.press("Backspace");
    assert.equal(await page.inputValue("#memo-search"), "x", "Backspace edits the search text");
    await page.keyboard.press("Delete");
    assert.equal(sent.length, 0, "keys in the search field delete no memo");
    await page.fill("#memo-search", "");

    await page.locator(".status-bar").click();
    await page.keyboard.press("Backspace");
    await waitFor(async () => (await flash(page)) === "2개 메모를 삭제했습니다.");
    const deletedIds = sent[0].args.ids;
    assert.deepEqual(sent.map((c) => c.name), ["delete_memos"]);
    assert.equal(deletedIds.length, 2);
    assert.deepEqual(await titles(page), ["하나", "셋", "다섯"]);
    assert.equal(await inSelectionMode(page), false, "an emptied selection leaves the mode");

    await page.click('[data-action="toggle-selection-mode"]');
    await card(page, "다섯").click();
    await page.locator(".status-bar").click();
    await page.keyboard.press("Delete");
    await waitFor(async () => (await flash(page)) === "1개 메모를 삭제했습니다.");

    await page.click('[data-action="toggle-selection-mode"]');
    await card(page, "셋").click();
    await page.click('[data-action="delete-selected"]');
    await waitFor(async () => (await titles(page)).join() === "하나");
    assert.deepEqual(server.storedMemos().map((m) => m.title), ["하나"]);
  });
});

test("card menu in selection mode: its delete and pin take the id out of the selection; only delete can end the mode", async () => {
  const seed = (server) => seedMemos(server, ["하나", "둘", "셋"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    await page.click('[data-action="toggle-selection-mode"]');
    await card(page, "하나").click();
    await card(page, "둘").click();
    await card(page, "하나").locator(".menu-button").click();
    assert.equal(await countText(page), "2개 선택", "the menu button does not toggle the selection");
    await page.click('.memo-menu [data-action="delete-one"]');
    await waitFor(async () => (await flash(page)) === "1개 메모를 삭제했습니다.");
    assert.equal(await countText(page), "1개 선택");
    assert.equal(await page.locator(".memo-menu").count(), 0, "the menu closes");

    await card(page, "둘").locator(".menu-button").click();
    await page.click('.memo-menu [data-action="toggle-pin"]');
    await waitFor(async () => (await flash(page)) === "즐겨찾기 상태를 변경했습니다.");
    assert.equal(await countText(page), "0개 선택", "a pin leaves the mode on with an empty selection");
    assert.deepEqual(await titles(page), ["둘", "셋"]);

    // A card click while a menu is open acts on that card and closes the menu.
    await card(page, "셋").locator(".menu-button").click();
    await card(page, "둘").click();
    assert.equal(await page.locator(".memo-menu").count(), 0);
    assert.deepEqual(await selectedTitles(page), ["둘"]);

    await card(page, "둘").locator(".menu-button").click();
    await page.click('.memo-menu [data-color="sky"]');
    await waitFor(async () => (await flash(page)) === "메모 색상을 변경했습니다.");
    assert.equal(await page.locator('.memo-menu [data-color="sky"]').getAttribute("class"), "color-swatch is-active");
    assert.deepEqual(await selectedTitles(page), ["둘"], "using the menu never toggles the selection");
    await page.click('.memo-menu [data-action="delete-one"]');
    await waitFor(async () => (await flash(page)) === "1개 메모를 삭제했습니다.");
    assert.equal(await inSelectionMode(page), false, "deleting the last selected card leaves the mode");
    assert.equal((await server.clipboard()).writes, 0);
  });
});
