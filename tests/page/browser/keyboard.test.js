// The board by keyboard alone: every key of the table, with no mouse call,
// each row checking the commands sent and the state after; where the arrow,
// Home, End and page keys land at one column and at several; the board's
// names, places and states as Chromium's accessibility tree shows them; and
// a 10,000-memo board's places and set size.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";

import { launchBrowser, recordCommands, waitFor, withBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const colors = ["amber", "gold", "sky", "emerald", "violet", "rose", "orange", "lime", "slate", "ink"];

function memo(id, i, extra = {}) {
  return {
    id,
    title: id.toUpperCase(),
    content: `content ${id}\nsecond ${id}`,
    color: colors[i % colors.length],
    completed: true,
    use_count: i,
    pinned: false,
    sort_order: i,
    created_at: "2026-01-0" + (1 + (i % 9)) + "T00:00:00Z",
    updated_at: "2026-02-0" + (1 + (i % 9)) + "T03:04:05.125Z",
    ...extra,
  };
}

const six = ["a", "b", "c", "d", "e", "f"].map((id, i) => memo(id, i));

const activeCard = (page) => page.evaluate(() => document.activeElement?.closest?.(".memo-card")?.dataset.id ?? null);
const activeSummary = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el === document.body ? "body" : el.id || el.getAttribute("data-action") || el.dataset.id || el.tagName;
  });
const shownIds = (page) => page.locator(".memo-grid > .memo-card").evaluateAll((cards) => cards.map((c) => c.dataset.id));
const selectedIds = (page) =>
  page.locator('.memo-card[aria-selected="true"]').evaluateAll((cards) => cards.map((c) => c.dataset.id));
const announced = (page) => page.locator("#memo-announcer > *").evaluateAll((lines) => lines.map((l) => l.textContent));
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

async function press(page, ...keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await settle(page);
  }
}

// Into the board the keyboard way: the search field, then Down.
async function enterBoard(page) {
  await page.focus("#memo-search");
  await press(page, "ArrowDown");
}

// Each row: the keys, the commands they must send (names and arguments, in
// order), and what must hold afterwards.
const rows = [
  {
    name: "copy: Enter on a card",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "Enter");
    },
    sent: [{ name: "copy_memo_to_clipboard", args: { id: "a" } }],
    after: async ({ page, server }) => {
      assert.equal((await server.clipboard()).text, "content a\nsecond a");
      assert.deepEqual((await announced(page)).at(-1), "'A' 메모 내용을 클립보드에 복사했습니다.");
      assert.equal(await page.locator(".flash-message").textContent(), "메모 내용을 클립보드에 복사했습니다.");
      assert.equal(await activeCard(page), "a");
    },
  },
  {
    name: "a failed copy is announced as an alert, not politely",
    keys: async (page, server) => {
      await server.failClipboard("보드 없음");
      await enterBoard(page);
      await press(page, "Enter");
    },
    sent: [{ name: "copy_memo_to_clipboard", args: { id: "a" } }],
    after: async ({ page }) => {
      const alerts = () => page.locator("#memo-alert > *").allTextContents();
      await waitFor(async () => (await alerts()).length === 1);
      assert.deepEqual(await alerts(), ["복사 실패: 클립보드 작업 중 오류가 발생했습니다: 보드 없음"]);
      assert.deepEqual(await announced(page), []);
      assert.equal(await page.locator(".status-bar").getAttribute("aria-live"), null, "the status bar is not live");
    },
  },
  {
    name: "edit: F2 opens the editor, Escape leaves it open, Tab stays inside, Ctrl+Enter saves and the focus returns",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "ArrowRight", "F2");
      assert.equal(await page.locator(".editor-modal h2").textContent(), "메모 수정");
      assert.equal(await activeSummary(page), "memo-editor");
      await press(page, "Escape");
      assert.equal(await page.locator(".editor-modal").count(), 1, "Escape does not close the editor");
      const seen = new Set();
      for (let i = 0; i < 8; i += 1) {
        await press(page, "Tab");
        seen.add(await page.evaluate(() => Boolean(document.activeElement.closest(".editor-modal"))));
      }
      assert.deepEqual([...seen], [true], "Tab stays inside the editor");
      await page.focus("#memo-editor");
      await page.keyboard.press("End");
      await page.keyboard.type(" 더");
      await press(page, "Control+Enter");
    },
    sent: [{ name: "save_memo", args: { payload: { id: "b", title: "B", content: "content b\nsecond b 더", color: "gold" } } }],
    after: async ({ page }) => {
      await waitFor(async () => (await page.locator(".editor-modal").count()) === 0);
      assert.equal(await activeCard(page), "b");
    },
  },
  {
    name: "menu and pin: Shift+F10 opens it on its first item, Escape closes it, the Menu key opens it again, Enter pins",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "ArrowRight", "ArrowRight", "Shift+F10");
      assert.equal(await page.locator('.memo-menu[role="menu"]').getAttribute("aria-label"), "'C' 메뉴");
      assert.equal(await activeSummary(page), "toggle-pin");
      await press(page, "Escape");
      assert.equal(await page.locator(".memo-menu").count(), 0);
      assert.equal(await activeCard(page), "c");
      await press(page, "ContextMenu");
      assert.equal(await activeSummary(page), "toggle-pin");
      await press(page, "Enter");
    },
    sent: [{ name: "toggle_pin", args: { id: "c" } }],
    after: async ({ page, sent }) => {
      await waitFor(async () => (await shownIds(page))[0] === "c");
      assert.equal(await page.locator(".memo-menu").count(), 0);
      assert.equal(await activeCard(page), "c", "the focus follows the pinned memo to its new place");
      assert.equal(await page.locator('.memo-card[data-id="c"]').getAttribute("aria-describedby"), "memo-desc-c");
      assert.match(await page.locator("#memo-desc-c").textContent(), /^하늘 색, 고정됨, .+ 수정$/);
      // A pinned memo is not moved by key: nothing is sent.
      await press(page, "Alt+ArrowDown");
      await page.waitForTimeout(200);
      assert.equal(sent.length, 1);
    },
  },
  {
    name: "each colour: the arrows walk the swatches, Enter picks, the menu stays open on the picked swatch",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "Shift+F10");
      for (let i = 0; i < colors.length; i += 1) {
        await press(page, "ArrowDown", "Enter");
        await waitFor(async () => (await page.locator(`.memo-menu [data-color="${colors[i]}"]`).getAttribute("aria-checked")) === "true");
        assert.equal(await page.evaluate(() => document.activeElement.dataset.color), colors[i]);
      }
      await press(page, "Tab");
    },
    sent: colors.map((color) => ({ name: "save_memo", args: { payload: { id: "a", title: "A", content: "content a\nsecond a", color } } })),
    after: async ({ page }) => {
      assert.equal(await page.locator(".memo-menu").count(), 0, "Tab closes the menu");
      assert.equal(await activeCard(page), "a");
    },
  },
  {
    name: "delete from the menu: the focus goes to the next card",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "ArrowRight", "Shift+F10", "End", "Enter");
    },
    sent: [{ name: "delete_memos", args: { ids: ["b"] } }],
    after: async ({ page }) => {
      await waitFor(async () => !(await shownIds(page)).includes("b"));
      assert.equal(await activeCard(page), "c");
    },
  },
  {
    name: "undo of a delete: Space selects, Delete deletes, Ctrl+Z brings the memos back byte for byte",
    keys: async (page, server) => {
      // A copy first, so that the file is in the back end's own form.
      await enterBoard(page);
      await press(page, "Enter");
      await waitFor(async () => (await server.clipboard()).writes === 1);
      await waitFor(async () => (await page.locator(".flash-message").count()) === 1);
      server.before = readFileSync(server.memosFile, "utf8");
      await press(page, "ArrowRight", "Space", "ArrowRight", "ArrowRight", "ArrowRight", "ArrowRight", "Space", "Delete");
      await waitFor(async () => (await shownIds(page)).length === 4);
      assert.equal(await activeCard(page), "e", "the last card deleted passes the focus back");
      await press(page, "Control+z");
    },
    sent: [
      { name: "copy_memo_to_clipboard", args: { id: "a" } },
      { name: "delete_memos", args: { ids: ["b", "f"] } },
      { name: "restore_memos", args: { memos: [six[1], six[5]] } },
    ],
    after: async ({ page, server }) => {
      await waitFor(async () => (await shownIds(page)).length === 6);
      assert.equal(readFileSync(server.memosFile, "utf8"), server.before);
      assert.equal(await page.locator(".flash-message").textContent(), "삭제한 메모를 되돌렸습니다.");
    },
  },
  {
    name: "one undo step: a move after a delete is what Ctrl+Z undoes",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "Space", "Delete");
      await waitFor(async () => (await shownIds(page))[0] === "b");
      assert.equal(await activeCard(page), "b");
      await press(page, "Alt+ArrowDown");
      await waitFor(async () => (await shownIds(page)).join("") === "cbdef");
      await press(page, "Control+z");
    },
    sent: [
      { name: "delete_memos", args: { ids: ["a"] } },
      { name: "bulk_move_memos", args: { ids: ["b"], direction: "down" } },
      { name: "reorder_memos", args: { orderIds: ["b", "c", "d", "e", "f"] } },
    ],
    after: async ({ page }) => {
      await waitFor(async () => (await shownIds(page)).join("") === "bcdef");
      assert.equal(await page.locator(".flash-message").textContent(), "마지막 이동을 되돌렸습니다.");
      assert.equal(await activeCard(page), "b");
    },
  },
  {
    name: "editor palette: the arrows pick the next colour and the focus stays on the palette",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "F2", "Shift+Tab");
      assert.equal(await page.evaluate(() => document.activeElement.dataset.color), "amber");
      await press(page, "ArrowRight", "ArrowRight", "ArrowLeft");
    },
    sent: [],
    after: async ({ page }) => {
      assert.equal(await page.evaluate(() => document.activeElement.dataset.color), "gold");
      assert.equal(await page.locator('.editor-color-grid [aria-checked="true"]').getAttribute("data-color"), "gold");
      assert.equal(await page.locator('.editor-color-grid [tabindex="0"]').getAttribute("data-color"), "gold");
    },
  },
  {
    name: "range select: Shift+arrows select from the anchor card",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "ArrowRight", "Shift+ArrowRight", "Shift+ArrowRight", "Shift+ArrowLeft");
    },
    sent: [],
    after: async ({ page }) => {
      assert.deepEqual(await selectedIds(page), ["b", "c"]);
      assert.equal(await page.locator(".selection-bar span").textContent(), "2개 선택");
      assert.equal(await activeCard(page), "c");
    },
  },
  {
    name: "move: Alt+Up and Alt+Down move the focused card, which keeps the focus",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "ArrowRight", "ArrowRight", "Alt+ArrowUp");
      await waitFor(async () => (await shownIds(page))[1] === "c");
      await press(page, "Alt+ArrowDown", "Alt+ArrowDown");
    },
    sent: [
      { name: "bulk_move_memos", args: { ids: ["c"], direction: "up" } },
      { name: "bulk_move_memos", args: { ids: ["c"], direction: "down" } },
      { name: "bulk_move_memos", args: { ids: ["c"], direction: "down" } },
    ],
    after: async ({ page }) => {
      await waitFor(async () => (await shownIds(page)).join("") === "abdcef");
      assert.equal(await activeCard(page), "c");
    },
  },
  {
    name: "selection mode: after Space, Enter toggles a card instead of copying; Alt+Up moves the selection",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "ArrowRight", "Space", "ArrowRight", "ArrowRight", "Enter", "Alt+ArrowUp");
    },
    sent: [{ name: "bulk_move_memos", args: { ids: ["b", "d"], direction: "up" } }],
    after: async ({ page }) => {
      await waitFor(async () => (await page.locator(".flash-message").textContent()) === "선택 메모를 위로 이동했습니다.");
      assert.deepEqual(await selectedIds(page), ["b", "d"]);
      assert.equal(await activeCard(page), "d");
    },
  },
  {
    name: "new memo: Ctrl+N, typed, saved with Ctrl+Enter; the focus returns to + 새 메모",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "Control+n");
      await page.keyboard.type("새 내용");
      await press(page, "Shift+Tab", "Shift+Tab");
      await page.keyboard.type("새 제목");
      await press(page, "Control+Enter");
    },
    sent: [{ name: "save_memo", args: { payload: { id: null, title: "새 제목", content: "새 내용", color: "amber" } } }],
    after: async ({ page }) => {
      await waitFor(async () => (await page.locator(".editor-modal").count()) === 0);
      assert.equal(await activeSummary(page), "create");
    },
  },
  {
    name: "font size: Ctrl+= and Ctrl+- from a card",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "Control+=", "Control+=", "Control+-");
    },
    sent: [],
    after: async ({ page }) => {
      assert.equal(await page.locator(".font-size-indicator").textContent(), "글자 19px");
      assert.equal(await activeCard(page), "a");
    },
  },
  {
    name: "search: a letter typed on a card goes to the search field; Ctrl+F selects it; Enter copies the first card shown",
    keys: async (page) => {
      await enterBoard(page);
      await press(page, "ArrowRight", "f");
      assert.equal(await activeSummary(page), "memo-search");
      assert.deepEqual(await shownIds(page), ["f"]);
      assert.equal(await page.locator(".memo-card").getAttribute("aria-setsize"), "1");
      await enterBoard(page);
      await press(page, "Control+f");
      assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart, document.activeElement.selectionEnd]), ["memo-search", 0, 1]);
      await press(page, "Enter");
    },
    sent: [{ name: "copy_memo_to_clipboard", args: { id: "f" } }],
    after: async ({ page }) => {
      assert.equal(await page.inputValue("#memo-search"), "f");
      assert.equal(await activeSummary(page), "memo-search");
    },
  },
  {
    name: "Ctrl+1 to 9 copy the nth card, from the search field and from a card",
    keys: async (page) => {
      await page.focus("#memo-search");
      await press(page, "Control+1");
      await enterBoard(page);
      await press(page, "Control+3");
    },
    sent: [
      { name: "copy_memo_to_clipboard", args: { id: "a" } },
      { name: "copy_memo_to_clipboard", args: { id: "c" } },
    ],
    after: async ({ server }) => {
      await waitFor(async () => (await server.clipboard()).writes === 2);
      assert.equal((await server.clipboard()).text, "content c\nsecond c");
    },
  },
];

for (const row of rows) {
  test(`keyboard only: ${row.name}`, async () => {
    await withBoard(browser, { seed: (server) => server.seedFile(six) }, async ({ page, server }) => {
      const sent = recordCommands(page);
      await row.keys(page, server);
      await waitFor(() => sent.length >= row.sent.length);
      await settle(page);
      assert.deepEqual(sent, row.sent);
      await row.after({ page, server, sent });
      assert.notEqual(await activeSummary(page), "body");
    });
  });
}

// Focus that comes without any action (a card clicked while the copy is on
// its way, a screen reader's own focus) still makes that card the Tab stop.
test("a card that takes the focus without a render becomes the board's one Tab stop", async () => {
  await withBoard(browser, { seed: (server) => server.seedFile(six) }, async ({ page }) => {
    await page.locator('.memo-card[data-id="d"]').focus();
    assert.deepEqual(await page.locator('.memo-card[tabindex="0"]').evaluateAll((cards) => cards.map((c) => c.dataset.id)), ["d"]);
    await page.focus("#memo-search");
    await press(page, "Shift+Tab");
    assert.equal(await activeCard(page), "d");
  });
});

// The context menu event does not say where it came from; what came just
// before it does. A right click soon after a menu key is still a click.
test("a right click, or a context menu after another key, soon after Shift+F10 opens the editor", async () => {
  await withBoard(browser, { seed: (server) => server.seedFile(six) }, async ({ page }) => {
    await enterBoard(page);
    await press(page, "Shift+F10", "Escape");
    await page.locator('.memo-card[data-id="b"]').click({ button: "right" });
    await settle(page);
    assert.equal(await page.locator(".editor-modal h2").textContent(), "메모 수정");
    assert.equal(await page.locator(".memo-menu").count(), 0);
    assert.equal(await activeSummary(page), "memo-editor");
    await page.locator('.editor-header [data-action="close-editor"]').click();
    await settle(page);

    await enterBoard(page);
    await press(page, "Shift+F10", "ArrowDown");
    await page.locator('.memo-card[data-id="c"]').dispatchEvent("contextmenu");
    await settle(page);
    assert.equal(await page.locator(".memo-menu").count(), 0, "the menu is not moved to the other card");
    assert.equal(await activeSummary(page), "memo-editor");
  });
});

test("Korean composed with a card focused ends up in the search field; an Enter that ends a composition copies nothing", async () => {
  await withBoard(browser, { seed: (server) => server.seedFile([...six, memo("k", 6, { title: "회의록" })]) }, async ({ page }) => {
    const sent = recordCommands(page);
    await enterBoard(page);
    const cdp = await page.context().newCDPSession(page);
    // An input method's key reaches the page as "Process" (key code 229)
    // before the composition starts.
    await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "Process", code: "KeyG", windowsVirtualKeyCode: 229 });
    const steps = [["ㅎ", null], ["호", null], ["회", null], ["회", "회"], ["ㅇ", null], ["으", null], ["의", null]];
    for (const [composing, commit] of steps) {
      if (commit) await cdp.send("Input.insertText", { text: commit });
      else await cdp.send("Input.imeSetComposition", { text: composing, selectionStart: composing.length, selectionEnd: composing.length });
    }
    // The Enter that ends the composition of 의.
    await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "Enter", code: "Enter", windowsVirtualKeyCode: 229 });
    await cdp.send("Input.insertText", { text: "의" });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13 });
    await settle(page);
    assert.equal(await page.inputValue("#memo-search"), "회의");
    assert.equal(await activeSummary(page), "memo-search");
    assert.deepEqual(await shownIds(page), ["k"]);
    assert.deepEqual(sent, [], "the Enter of the composition copies nothing");
    await press(page, "Enter");
    await waitFor(() => sent.length === 1);
    assert.deepEqual(sent, [{ name: "copy_memo_to_clipboard", args: { id: "k" } }]);
  });
});

// ibus under WebKitGTK ends a composition on Enter the other way round:
// the text is committed first, then the Enter comes as a plain key.
test("an Enter that comes as a plain key right after the composition it ended copies nothing; the next Enter copies", async () => {
  await withBoard(browser, { seed: (server) => server.seedFile([...six, memo("k", 6, { title: "회의록" })]) }, async ({ page }) => {
    const sent = recordCommands(page);
    await page.focus("#memo-search");
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "Process", code: "KeyG", windowsVirtualKeyCode: 229 });
    await cdp.send("Input.imeSetComposition", { text: "회의", selectionStart: 2, selectionEnd: 2 });
    await cdp.send("Input.insertText", { text: "회의" });
    await press(page, "Enter");
    assert.equal(await page.inputValue("#memo-search"), "회의");
    assert.deepEqual(await shownIds(page), ["k"]);
    assert.deepEqual(sent, [], "the Enter that ended the composition copies nothing");
    await press(page, "Enter");
    await waitFor(() => sent.length === 1);
    assert.deepEqual(sent, [{ name: "copy_memo_to_clipboard", args: { id: "k" } }]);
  });
});

// Where each key lands, read from the cards' places on screen: the card
// above or below shares the column, a page is the rows that fit.
async function expectedLanding(page, fromId, key) {
  return page.evaluate(
    ([from, key]) => {
      const cards = [...document.querySelectorAll(".memo-grid > .memo-card")];
      const lefts = [...new Set(cards.map((c) => Math.round(c.getBoundingClientRect().left)))].sort((a, b) => a - b);
      const tops = [...new Set(cards.map((c) => Math.round(c.getBoundingClientRect().top)))].sort((a, b) => a - b);
      const at = (row, column) => cards.find((c) => Math.round(c.getBoundingClientRect().top) === tops[row] && Math.round(c.getBoundingClientRect().left) === lefts[column]);
      const index = cards.findIndex((c) => c.dataset.id === from);
      const card = cards[index];
      const row = tops.indexOf(Math.round(card.getBoundingClientRect().top));
      const column = lefts.indexOf(Math.round(card.getBoundingClientRect().left));
      const last = tops.length - 1;
      const board = document.querySelector(".memo-board");
      const gap = parseFloat(getComputedStyle(card.parentElement).rowGap);
      const page = Math.max(1, Math.floor((board.clientHeight + gap) / (card.offsetHeight + gap)));
      const lastCard = cards.at(-1);
      const pick = (r) => (at(r, column) ?? lastCard).dataset.id;
      switch (key) {
        case "ArrowLeft": return cards[Math.max(0, index - 1)].dataset.id;
        case "ArrowRight": return cards[Math.min(cards.length - 1, index + 1)].dataset.id;
        case "ArrowUp": return row > 0 ? pick(row - 1) : from;
        case "ArrowDown": return row < last ? pick(row + 1) : from;
        case "Home": case "Control+Home": return cards[0].dataset.id;
        case "End": case "Control+End": return lastCard.dataset.id;
        case "PageUp": return pick(Math.max(0, row - page));
        case "PageDown": return pick(Math.min(last, row + page));
      }
      return null;
    },
    [fromId, key],
  );
}

for (const [width, label] of [[700, "one column"], [1200, "several columns"]]) {
  test(`navigation at ${label}: from the first, a middle and a last-row card every key lands on the card in that place`, async () => {
    const memos = Array.from({ length: 23 }, (_, i) => memo(`n${String(i).padStart(2, "0")}`, i));
    await withBoard(browser, { seed: (server) => server.seedFile(memos), page: { width, height: 860 } }, async ({ page }) => {
      const columns = await page.evaluate(() => getComputedStyle(document.querySelector(".memo-grid")).gridTemplateColumns.split(" ").length);
      assert.ok(width === 700 ? columns === 1 : columns >= 3, `${columns} columns`);
      const starts = ["n00", "n11", "n22"];
      const keys = ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "Control+Home", "Control+End", "PageUp", "PageDown"];
      for (const start of starts) {
        for (const key of keys) {
          await page.focus("#memo-search");
          await press(page, "ArrowDown");
          if (start !== "n00") {
            await page.evaluate((id) => document.querySelector(`.memo-card[data-id="${id}"]`).focus(), start);
          }
          const expected = await expectedLanding(page, start, key);
          await press(page, key);
          assert.equal(await activeCard(page), expected, `${key} from ${start}`);
          const visible = await page.evaluate(() => {
            const r = document.activeElement.getBoundingClientRect();
            const b = document.querySelector(".memo-board").getBoundingClientRect();
            return r.bottom > b.top && r.top < b.bottom;
          });
          assert.ok(visible, `${key} from ${start}: the focused card is in view`);
        }
      }
    });
  });
}

test("10,000 memos: Ctrl+End reaches the last one, places and set size follow the search", { timeout: 240_000 }, async () => {
  const memos = Array.from({ length: 10_000 }, (_, i) => memo(`m${i}`, i, { title: i % 7 === 0 ? `meet ${i}` : `memo ${i}` }));
  await withBoard(browser, { seed: (server) => server.seedFile(memos) }, async ({ page }) => {
    const drawn = await page.locator(".memo-grid > .memo-card").count();
    assert.ok(drawn < 200, `${drawn} cards drawn`);
    await enterBoard(page);
    await press(page, "Control+End");
    const last = await page.evaluate(() => {
      const el = document.activeElement;
      return [el.dataset.id, el.getAttribute("aria-posinset"), el.getAttribute("aria-setsize")];
    });
    assert.deepEqual(last, ["m9999", "10000", "10000"]);
    await press(page, "ArrowLeft");
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.dataset.id, document.activeElement.getAttribute("aria-posinset")]),
      ["m9998", "9999"],
    );
    await press(page, "Control+Home");
    assert.equal(await activeCard(page), "m0");
    // The first letter, typed on the card, takes the focus to the search.
    await page.keyboard.type("meet");
    await settle(page);
    assert.equal(await page.inputValue("#memo-search"), "meet");
    const matches = memos.filter((m) => m.title.includes("meet")).length;
    const sizes = await page.locator(".memo-grid > .memo-card").evaluateAll((cards) => [...new Set(cards.map((c) => c.getAttribute("aria-setsize")))]);
    assert.deepEqual(sizes, [String(matches)]);
    await press(page, "ArrowDown", "Control+End");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-posinset")), String(matches));
  });
});

test("Chromium's accessibility tree: the list box, each card's name and description, focus and selection", async () => {
  const long = "첫 줄이 아주 길어서 마흔 글자를 넘기면 잘려서 줄임표로 끝납니다 정말로 그렇습니다";
  const memos = [
    memo("a", 0, { title: "긴 줄", content: `\n  ${long}\n둘` }),
    memo("b", 1, { pinned: true, content: "" }),
    memo("c", 2),
  ];
  await withBoard(browser, { seed: (server) => server.seedFile(memos) }, async ({ page }) => {
    await enterBoard(page);
    await press(page, "ArrowRight", "Space");
    const cdp = await page.context().newCDPSession(page);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const value = (node, name) => node.properties?.find((p) => p.name === name)?.value.value;
    const listbox = nodes.find((n) => n.role?.value === "listbox");
    assert.equal(listbox?.name?.value, "메모 목록");
    assert.equal(value(listbox, "multiselectable"), true);
    const options = nodes.filter((n) => n.role?.value === "option");
    const dates = await page.locator(".memo-card__bottom span:first-child").allTextContents();
    assert.deepEqual(
      options.map((n) => [n.name?.value, n.description?.value, value(n, "focused") ?? false, value(n, "selected")]),
      [
        ["B, 내용 없음", `골드 색, 고정됨, ${dates[0]} 수정`, false, false],
        [`긴 줄, ${[...long].slice(0, 39).join("")}…`, `호박 색, ${dates[1]} 수정`, true, true],
        ["C, content c", `하늘 색, ${dates[2]} 수정`, false, false],
      ],
    );
    const search = nodes.find((n) => n.name?.value === "메모 검색");
    assert.ok(search, "the search field is named");
    await press(page, "Shift+F10");
    const tree = (await cdp.send("Accessibility.getFullAXTree")).nodes;
    const menu = tree.find((n) => n.role?.value === "menu");
    assert.equal(menu?.name?.value, "'긴 줄' 메뉴");
    const radios = tree.filter((n) => n.role?.value === "menuitemradio");
    assert.equal(radios.length, 10);
    assert.deepEqual(radios.filter((n) => value(n, "checked") === "true").map((n) => n.name.value), ["호박"]);
    await press(page, "Escape", "F2");
    const dialogTree = (await cdp.send("Accessibility.getFullAXTree")).nodes;
    const dialog = dialogTree.find((n) => n.role?.value === "dialog");
    assert.equal(dialog?.name?.value, "메모 수정");
    assert.equal(value(dialog, "modal"), true);
    assert.equal(dialogTree.find((n) => n.role?.value === "radiogroup")?.name?.value, "메모 색상");
  });
});
