// Dragging cards into a new order and the one-step undo, against the real
// back end: the order each drop sends, which drags and drops are refused, the
// marks during a drag, and the undo snapshot's life.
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
const storedTitles = (server) => server.storedMemos().map((m) => m.title);
const card = (page, title) => page.locator(".memo-card", { has: page.locator(`.memo-title:text-is("${title}")`) });

async function seedMemos(server, names, pinned = []) {
  for (const name of names) await server.addMemo(name, `${name} 내용`);
  for (const name of pinned) {
    const memo = server.storedMemos().find((m) => m.title === name);
    await server.invoke("toggle_pin", { id: memo.id });
  }
}

async function centre(locator) {
  const box = await locator.boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

// Presses on `from`, moves over each stop in turn (a locator or a point) and
// releases over the last one.
async function drag(page, from, ...stops) {
  await page.mouse.move(...(await centre(from)));
  await page.mouse.down();
  for (const stop of stops) {
    const point = Array.isArray(stop) ? stop : await centre(stop);
    await page.mouse.move(...point, { steps: 6 });
  }
  await page.mouse.up();
}

// Records what the page asks of each drag's data, to check the drag image
// and the carried id.
function spyOnDragData() {
  window.__dragData = [];
  const { setData, setDragImage } = DataTransfer.prototype;
  DataTransfer.prototype.setData = function (type, value) {
    window.__dragData.push(["setData", type, value]);
    return setData.call(this, type, value);
  };
  DataTransfer.prototype.setDragImage = function (element, x, y) {
    window.__dragData.push(["setDragImage", element.dataset.id, x, y, this.effectAllowed]);
    return setDragImage.call(this, element, x, y);
  };
}

test("a drop sends the new order of the non-pinned cards once: a onto c, then d onto b after an undo", async () => {
  const seed = (server) => seedMemos(server, ["a", "p", "b", "c", "d"], ["p"]);
  await withBoard(browser, { seed, page: { initScript: spyOnDragData } }, async ({ page, server }) => {
    const ids = Object.fromEntries(server.storedMemos().map((m) => [m.title, m.id]));
    const sent = recordCommands(page);
    assert.deepEqual(await titles(page), ["p", "a", "b", "c", "d"]);

    await drag(page, card(page, "a"), card(page, "c"));
    await waitFor(async () => (await flash(page)) === "메모 순서를 변경했습니다.");
    assert.deepEqual(await titles(page), ["p", "b", "c", "a", "d"]);
    assert.deepEqual(sent, [{ name: "reorder_memos", args: { orderIds: [ids.b, ids.c, ids.a, ids.d] } }]);
    assert.deepEqual(await page.evaluate(() => window.__dragData), [
      ["setData", "text/plain", ids.a],
      ["setDragImage", ids.a, 20, 20, "move"],
    ]);

    await page.keyboard.press("Control+z");
    await waitFor(async () => (await flash(page)) === "마지막 이동을 되돌렸습니다.");
    assert.deepEqual(await titles(page), ["p", "a", "b", "c", "d"]);
    await page.keyboard.press("Meta+z");
    assert.equal(sent.length, 2, "a second undo does nothing");

    await drag(page, card(page, "d"), card(page, "b"));
    await waitFor(async () => (await titles(page)).join() === "p,a,d,b,c");
    assert.deepEqual(storedTitles(server), ["p", "a", "d", "b", "c"]);
    assert.deepEqual(sent.slice(2), [{ name: "reorder_memos", args: { orderIds: [ids.a, ids.d, ids.b, ids.c] } }]);
    assert.equal(await page.locator(".is-dragging, .is-drag-over").count(), 0);
  });
});

test("refused drags and drops send nothing: pinned cards, onto a pinned card or itself, a gap, selection mode", async () => {
  const seed = (server) => seedMemos(server, ["a", "p", "b", "c"], ["p"]);
  await withBoard(browser, { seed, page: { initScript: spyOnDragData } }, async ({ page, server }) => {
    const sent = recordCommands(page);
    assert.equal(await card(page, "p").getAttribute("draggable"), "false");
    assert.equal(await card(page, "a").getAttribute("draggable"), "true");

    await drag(page, card(page, "p"), card(page, "b"));
    await drag(page, card(page, "a"), card(page, "p"));
    await drag(page, card(page, "b"), card(page, "a"), card(page, "b"));
    const left = await card(page, "a").boundingBox();
    const right = await card(page, "b").boundingBox();
    const gap = [(left.x + left.width + right.x) / 2, left.y + 10];
    assert.equal(
      await page.evaluate(([x, y]) => document.elementFromPoint(x, y).className, gap),
      "memo-grid",
      "the drop point is a gap inside the grid",
    );
    await drag(page, card(page, "a"), card(page, "b"), gap);

    await page.click('[data-action="toggle-selection-mode"]');
    const before = (await page.evaluate(() => window.__dragData)).length;
    await drag(page, card(page, "a"), card(page, "c"));
    assert.equal((await page.evaluate(() => window.__dragData)).length, before, "no drag starts in selection mode");
    await card(page, "b").click();
    await page.click('.selection-bar [data-action="toggle-selection-mode"]');

    assert.deepEqual(sent, []);
    assert.deepEqual(await titles(page), ["p", "a", "b", "c"]);
    assert.equal(await flash(page), "");
    assert.equal(await page.locator(".is-dragging, .is-drag-over").count(), 0);
  });
});

test("during a drag the marks sit on the same elements, stay on the last eligible card, and go at the end", async () => {
  const seed = (server) => seedMemos(server, ["a", "p", "b", "c"], ["p"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    const sent = recordCommands(page);
    await page.evaluate(() => {
      for (const el of document.querySelectorAll(".memo-card")) el.__original = true;
    });
    const marks = () =>
      page.locator(".memo-card").evaluateAll((els) =>
        els.map((e) => [e.querySelector(".memo-title").textContent, e.__original === true, e.classList.contains("is-dragging"), e.classList.contains("is-drag-over")]),
      );
    await page.mouse.move(...(await centre(card(page, "a"))));
    await page.mouse.down();
    await page.mouse.move(...(await centre(card(page, "c"))), { steps: 6 });
    await page.mouse.move(...(await centre(card(page, "b"))), { steps: 6 });
    await page.mouse.move(...(await centre(card(page, "p"))), { steps: 6 });
    await page.mouse.move(...(await centre(card(page, "a"))), { steps: 6 });
    assert.deepEqual(await marks(), [
      ["p", true, false, false],
      ["a", true, true, false],
      ["b", true, false, true],
      ["c", true, false, false],
    ]);
    // Released outside every card: no order is sent, the marks go, and the
    // snapshot is the current order, so an undo changes nothing visible.
    await page.mouse.move(5, 5, { steps: 6 });
    await page.mouse.up();
    await waitFor(async () => (await page.locator(".is-dragging, .is-drag-over").count()) === 0);
    assert.deepEqual(sent, []);

    await page.keyboard.press("Control+z");
    await waitFor(async () => (await flash(page)) === "마지막 이동을 되돌렸습니다.");
    assert.deepEqual(await titles(page), ["p", "a", "b", "c"]);
    assert.equal(sent.length, 1);
    assert.equal(sent[0].name, "reorder_memos");
    assert.deepEqual(storedTitles(server), ["p", "a", "b", "c"]);
  });
});

test("a drop in a filtered view orders among every non-pinned memo, hidden ones included", async () => {
  const seed = async (server) => {
    for (const [title, content] of [["a", "찾기"], ["b", "x"], ["c", "x"], ["d", "찾기"]]) await server.addMemo(title, content);
  };
  await withBoard(browser, { seed }, async ({ page, server }) => {
    await page.fill("#memo-search", "찾기");
    assert.deepEqual(await titles(page), ["a", "d"]);
    await drag(page, card(page, "d"), card(page, "a"));
    await waitFor(async () => (await flash(page)) === "메모 순서를 변경했습니다.");
    assert.deepEqual(storedTitles(server), ["d", "a", "b", "c"]);
    await page.fill("#memo-search", "");
    assert.deepEqual(await titles(page), ["d", "a", "b", "c"]);
  });
});

test("undo: after a bulk move; nothing after a pin clears the snapshot; a refused undo keeps it for another try", async () => {
  const seed = (server) => seedMemos(server, ["a", "b", "c", "d"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    const sent = recordCommands(page);
    await page.click('[data-action="toggle-selection-mode"]');
    await card(page, "c").click();
    await page.click('[data-action="move-selected-up"]');
    await waitFor(async () => (await titles(page)).join() === "a,c,b,d");
    await page.locator(".status-bar").click();
    await page.keyboard.press("Control+Z");
    await waitFor(async () => (await flash(page)) === "마지막 이동을 되돌렸습니다.");
    assert.deepEqual(await titles(page), ["a", "b", "c", "d"]);
    assert.equal(await page.locator(".selection-bar span").textContent(), "1개 선택", "undo keeps the selection");
    await page.click('.selection-bar [data-action="toggle-selection-mode"]');

    // Ctrl+Z in a text field is the field's own undo.
    await drag(page, card(page, "a"), card(page, "b"));
    await waitFor(async () => (await titles(page)).join() === "b,a,c,d");
    await page.click("#memo-search");
    await page.keyboard.press("Control+z");
    await card(page, "d").click({ button: "right" });
    await page.keyboard.press("Control+z");
    await page.click('.ghost-button[data-action="close-editor"]');
    assert.equal(sent.filter((c) => c.name === "reorder_memos").length, 2, "no undo from text fields");

    // A pin drops the snapshot.
    await card(page, "d").locator(".menu-button").click();
    await page.click('.memo-menu [data-action="toggle-pin"]');
    await waitFor(async () => (await flash(page)) === "즐겨찾기 상태를 변경했습니다.");
    const afterPin = sent.length;
    await page.locator(".status-bar").click();
    await page.keyboard.press("Control+z");
    assert.equal(sent.length, afterPin, "nothing to undo after a pin");
    assert.deepEqual(await titles(page), ["d", "b", "a", "c"]);

    // A snapshot taken before a memo appeared is refused by the back end
    // and kept, so each try sends it again.
    await drag(page, card(page, "c"), card(page, "b"));
    await waitFor(async () => (await titles(page)).join() === "d,c,b,a");
    await server.addMemo("e", "새로 생김");
    await page.keyboard.press("Control+z");
    await waitFor(async () => (await flash(page)).startsWith("되돌리기 실패"));
    assert.equal(await flash(page), "되돌리기 실패: 정렬 데이터가 유효하지 않습니다.");
    await page.evaluate(() => document.querySelector(".flash-message").remove());
    await page.keyboard.press("Control+z");
    await waitFor(async () => (await page.locator(".flash-message").count()) === 1);
    const undos = sent.filter((c) => c.name === "reorder_memos").slice(-2);
    assert.deepEqual(undos[0], undos[1], "the same snapshot is sent again");
    assert.deepEqual(storedTitles(server), ["d", "c", "b", "a", "e"]);
  });
});

test("a refused drop shows its text and drops the snapshot", async () => {
  const seed = (server) => seedMemos(server, ["a", "b", "c"]);
  await withBoard(browser, { seed }, async ({ page, server }) => {
    const sent = recordCommands(page);
    // Another writer adds a memo the page does not know about, so the page's
    // order no longer names every memo.
    await server.addMemo("d", "밖에서 추가");
    await drag(page, card(page, "a"), card(page, "c"));
    await waitFor(async () => (await flash(page)).startsWith("정렬 실패"));
    assert.equal(await flash(page), "정렬 실패: 정렬 데이터가 유효하지 않습니다.");
    assert.deepEqual(await titles(page), ["a", "b", "c"]);
    await page.keyboard.press("Control+z");
    assert.equal(sent.length, 1, "no snapshot left to undo");
    assert.equal(await page.locator(".is-drag-over").count(), 0);
  });
});
