// The card menu's actions and the selection bar, against the real back end.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, openBoard, startServer, withBoard as withFreshBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const withBoard = (seed, body) => withFreshBoard(browser, { seed }, body);

const seedThree = async (server) => {
  await server.addMemo("하나", "one", "amber");
  await server.addMemo("둘", "two", "sky");
  await server.addMemo("셋", "three", "rose");
};
const flash = (page) => page.locator(".flash-message").textContent();
const titles = (page) => page.locator(".memo-card .memo-title").allTextContents();
const menuOn = (page) => page.locator(".memo-menu").evaluateAll((m) => m.map((e) => (e.previousElementSibling?.dataset.id === e.dataset.id ? e.dataset.id : "not beside its card")));

test("card menu: recolouring keeps the menu open, pinning moves the card up and closes it, delete removes one", async () => {
  await withBoard(seedThree, async ({ page, server }) => {
    const third = page.locator(".memo-card").nth(2);
    const id = await third.getAttribute("data-id");
    await third.locator(".menu-button").click();
    await page.click('.memo-menu [data-color="emerald"]');
    await page.waitForSelector('.memo-menu [data-color="emerald"].is-active');
    assert.equal(await flash(page), "메모 색상을 변경했습니다.");
    assert.deepEqual(await menuOn(page), [id]);
    assert.equal(server.storedMemos().find((m) => m.id === id).color, "emerald");

    await page.click('.memo-menu [data-action="toggle-pin"]');
    await page.waitForSelector(".memo-card.is-pinned");
    assert.equal(await flash(page), "즐겨찾기 상태를 변경했습니다.");
    assert.deepEqual(await titles(page), ["셋", "하나", "둘"]);
    assert.deepEqual(await menuOn(page), []);
    assert.equal((await server.clipboard()).writes, 0, "menu items never copy");

    await page.locator(".memo-card").nth(0).locator(".menu-button").click();
    assert.equal(await page.locator('.memo-menu [data-action="toggle-pin"]').textContent(), "상단 고정 해제");
    await page.click('.memo-menu [data-action="delete-one"]');
    await page.waitForFunction(() => document.querySelectorAll(".memo-card").length === 2);
    assert.equal(await flash(page), "1개 메모를 삭제했습니다.");
    assert.deepEqual(await titles(page), ["하나", "둘"]);
  });
});

test("selection mode: clicks select instead of copying, 해제 keeps the mode, the bar deletes the selection", async () => {
  await withBoard(seedThree, async ({ page, server }) => {
    await page.click('[data-action="toggle-selection-mode"]');
    assert.equal(await page.locator(".selection-bar span").textContent(), "0개 선택");
    assert.equal(await page.locator('.selection-bar [data-action="toggle-selection-mode"]').textContent(), "선택 모드 종료");
    await page.click('[data-action="delete-selected"]');
    assert.equal(await page.locator(".flash-message").count(), 0, "an empty selection deletes nothing");

    await page.locator(".memo-card").nth(0).click();
    await page.locator(".memo-card").nth(2).click();
    assert.equal(await page.locator(".selection-bar span").textContent(), "2개 선택");
    assert.deepEqual(
      await page.locator(".memo-card").evaluateAll((els) => els.map((e) => [e.className, e.querySelector(".memo-card__bottom span:last-child").textContent])),
      [["memo-card is-normal is-selected", "선택됨"], ["memo-card is-normal", ""], ["memo-card is-normal is-selected", "선택됨"]],
    );
    assert.equal((await server.clipboard()).writes, 0);

    await page.click('[data-action="clear-selection"]');
    assert.equal(await page.locator(".selection-bar span").textContent(), "0개 선택");
    await page.locator(".memo-card").nth(1).click();
    await page.locator(".memo-card").nth(0).click();
    await page.click('[data-action="delete-selected"]');
    await page.waitForFunction(() => document.querySelectorAll(".memo-card").length === 1);
    assert.equal(await flash(page), "2개 메모를 삭제했습니다.");
    assert.equal(await page.locator(".selection-bar").count(), 0, "an emptied selection leaves the mode");
    assert.deepEqual(server.storedMemos().map((m) => m.title), ["셋"]);
  });
});

test("font size keys change the title size, clamp at 30 and are remembered", async () => {
  await withBoard(seedThree, async ({ page }) => {
    await page.evaluate(() => localStorage.setItem("wendle.memo-font-size", "29"));
    await page.reload();
    await page.waitForSelector(".memo-card");
    assert.equal(await page.locator(".font-size-indicator").textContent(), "글자 29px");
    await page.keyboard.press("Control+=");
    await page.keyboard.press("Control+=");
    assert.equal(await page.locator(".font-size-indicator").textContent(), "글자 30px");
    assert.equal(await page.evaluate(() => localStorage.getItem("wendle.memo-font-size")), "30");
    const card = await page.locator(".memo-card").first().boundingBox();
    assert.ok(card.height >= 156, `card height ${card.height}`);
    const padding = await page.locator(".memo-card__body").first().evaluate((e) => getComputedStyle(e).padding);
    assert.equal(padding, "22.5px 24px");
    await page.keyboard.press("Control+-");
    assert.equal(await page.locator(".font-size-indicator").textContent(), "글자 29px");
  });
});

test("start-up restores the stored window size, then stores every resize", async () => {
  const server = await startServer();
  try {
    const initScript = () => {
      if (!sessionStorage.getItem("seeded")) {
        sessionStorage.setItem("seeded", "1");
        localStorage.setItem("wendle.window-size", '{"width":1500,"height":1000}');
      }
    };
    const { page, context, errors } = await openBoard(browser, server, { initScript });
    try {
      assert.deepEqual(await page.evaluate(() => window.__wendleDevWindow.setInnerSizeCalls), [{ width: 1500, height: 1000 }]);
      await page.evaluate(() => window.__wendleDevWindow.resize(900, 700));
      assert.equal(await page.evaluate(() => localStorage.getItem("wendle.window-size")), '{"width":900,"height":700}');

      await page.evaluate(() => localStorage.setItem("wendle.window-size", "not json"));
      await page.reload();
      await page.waitForSelector(".status-bar");
      assert.deepEqual(await page.evaluate(() => window.__wendleDevWindow.setInnerSizeCalls), []);
      assert.equal(await page.evaluate(() => localStorage.getItem("wendle.window-size")), null);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    await server.stop();
  }
});
