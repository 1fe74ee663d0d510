// The windowed board at 1,000 memos: only the rows near the viewport are in
// the document, yet the grid looks as a full board does (columns, gaps,
// card heights), the scroll bar stands for the whole list, and scrolling,
// resizing, font size changes, searching and dragging to a far position
// never show a blank board or move the cards on screen.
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

// Titles of one and several lines (and one long unbroken word), previews of
// zero, one and two lines, a few pinned memos.
function manyMemos(count) {
  const memos = [];
  for (let i = 0; i < count; i += 1) {
    const title =
      i === 7 ? "가".repeat(300) : i % 13 === 0 ? `긴 제목 ${i} `.repeat(8) : i % 17 === 0 ? "" : `메모 ${i}`;
    const content = i % 3 === 0 ? "" : i % 3 === 1 ? `한 줄 ${i}` : `첫 줄 ${i}\n둘째 줄 ${"내용 ".repeat(40)}`;
    memos.push({
      id: `m${i}`, title, content, color: ["amber", "sky", "rose", "ink"][i % 4], completed: true, use_count: 0,
      pinned: i % 97 === 5, sort_order: i, created_at: "2026-01-01T00:00:00Z", updated_at: "2026-02-03T04:05:00Z",
    });
  }
  return memos;
}

const seed = (server) => server.seedFile(manyMemos(1000));
const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0)))));

// Runs in the page. The drawn cards, and whether they are the same run of
// cards as a full rebuild's and cover the board's viewport. A focused card
// parked out of the grid's flow (its row scrolled away) is not drawn.
function inspectWindow() {
  const board = document.querySelector(".memo-board");
  const cards = [...document.querySelectorAll(".memo-grid > .memo-card:not([hidden]):not([data-parked])")];
  const template = document.createElement("template");
  template.innerHTML = window.__wendleBoard.referenceMarkup();
  const reference = [...template.content.querySelectorAll(".memo-card")];
  const first = reference.findIndex((c) => c.dataset.id === cards[0]?.dataset.id);
  // The board's one Tab stop is the first drawn card when the focused one
  // is not drawn, which the full rebuild cannot know: left out here.
  const markup = (card) => {
    const copy = card.cloneNode(true);
    copy.removeAttribute("tabindex");
    return copy.outerHTML;
  };
  const runMatches =
    cards.length === 0 ? reference.length === 0 :
    first >= 0 && cards.every((card, i) => reference[first + i] && markup(reference[first + i]) === markup(card));
  const view = board.getBoundingClientRect();
  const tops = cards.map((c) => c.getBoundingClientRect());
  const covered =
    cards.length === 0 ||
    ((board.scrollTop === 0 || tops[0].top <= view.top + 1) &&
      (board.scrollTop + board.clientHeight >= board.scrollHeight - 1 || tops.at(-1).bottom >= view.bottom - 1));
  // The card whose top edge is the first at or below the board's top.
  const top = cards.find((c) => c.getBoundingClientRect().bottom > view.top + 1);
  return {
    count: cards.length,
    total: reference.length,
    runMatches,
    covered,
    scrollTop: board.scrollTop,
    scrollHeight: board.scrollHeight,
    topId: top?.dataset.id ?? null,
    topOffset: top ? top.getBoundingClientRect().top - view.top : null,
  };
}

async function expectGoodWindow(page, where) {
  const state = await page.evaluate(inspectWindow);
  assert.ok(state.count > 0 && state.count < 300, `${where}: ${state.count} cards drawn`);
  assert.ok(state.runMatches, `${where}: the drawn cards are a run of the full board's`);
  assert.ok(state.covered, `${where}: the viewport is covered`);
  return state;
}

// Runs in the page: the full board built beside the windowed one at the same
// width, and the drawn cards' boxes compared with the same cards there.
function compareWithFullGrid() {
  const board = document.querySelector(".memo-board");
  const cards = [...document.querySelectorAll(".memo-grid > .memo-card:not([hidden]):not([data-parked])")];
  const holder = document.createElement("div");
  holder.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%;visibility:hidden";
  holder.innerHTML = window.__wendleBoard.referenceMarkup();
  document.body.append(holder);
  try {
    const fullBoard = holder.querySelector(".memo-board");
    const origin = (el, b) => {
      const r = el.getBoundingClientRect();
      const o = b.getBoundingClientRect();
      return { x: r.left - o.left, y: r.top - o.top + b.scrollTop, w: r.width, h: r.height };
    };
    const first = cards[0];
    const base = origin(first, board);
    const fullFirst = fullBoard.querySelector(`.memo-card[data-id="${first.dataset.id}"]`);
    const fullBase = origin(fullFirst, fullBoard);
    const mismatches = [];
    for (const card of cards) {
      const a = origin(card, board);
      const b = origin(fullBoard.querySelector(`.memo-card[data-id="${card.dataset.id}"]`), fullBoard);
      const d = [a.x - b.x, a.y - base.y - (b.y - fullBase.y), a.w - b.w, a.h - b.h];
      if (d.some((v) => Math.abs(v) > 0.5)) mismatches.push([card.dataset.id, ...d.map((v) => Math.round(v * 10) / 10)]);
    }
    const columnWidths = new Set(cards.map((c) => Math.round(c.getBoundingClientRect().width)));
    return {
      mismatches: mismatches.slice(0, 5),
      heightError: board.scrollHeight - fullBoard.scrollHeight,
      fullHeight: fullBoard.scrollHeight,
      columnWidths: [...columnWidths],
      titleOverflow: cards.some((c) => c.querySelector(".memo-title").scrollWidth > c.querySelector(".memo-title").clientWidth + 1),
    };
  } finally {
    holder.remove();
  }
}

test("the drawn cards lie as in the full grid at every width, and the scroll height stands for the whole list", async () => {
  await withBoard(browser, { seed }, async ({ page }) => {
    for (const width of [1400, 1000, 760, 600]) {
      await page.setViewportSize({ width, height: 860 });
      await frame(page);
      for (const position of [0, 0.37, 1]) {
        await page.evaluate((p) => {
          const board = document.querySelector(".memo-board");
          board.scrollTop = p * (board.scrollHeight - board.clientHeight);
        }, position);
        await frame(page);
        const where = `width ${width}, position ${position}`;
        await expectGoodWindow(page, where);
        const result = await page.evaluate(compareWithFullGrid);
        assert.deepEqual(result.mismatches, [], `${where}: card boxes`);
        assert.equal(result.columnWidths.length, 1, `${where}: every column is as wide (${result.columnWidths})`);
        assert.equal(result.titleOverflow, false, `${where}: long titles stay inside their cards`);
        assert.ok(Math.abs(result.heightError) <= result.fullHeight * 0.01, `${where}: scroll height off by ${result.heightError}`);
      }
    }
  });
});

// Records the first board as drawn, before any later task can add to it.
function watchFirstBoard() {
  new MutationObserver((_, observer) => {
    // The root's own board, not the warm-up's markup beside it.
    const board = document.querySelector("#app .memo-board");
    const cards = [...document.querySelectorAll("#app .memo-grid > .memo-card")];
    if (!board || cards.length === 0) return;
    observer.disconnect();
    window.__firstBoard = { count: cards.length, bottom: cards.at(-1).getBoundingClientRect().bottom, boardBottom: board.getBoundingClientRect().bottom };
  }).observe(document, { childList: true, subtree: true });
}

test("the first board covers the screen, and the rows below it are drawn before any scroll", async () => {
  await withBoard(browser, { seed, page: { initScript: watchFirstBoard } }, async ({ page }) => {
    await waitFor(() => page.evaluate(() => window.__firstBoard !== undefined));
    const first = await page.evaluate(() => window.__firstBoard);
    assert.ok(first.bottom >= first.boardBottom - 1, `first board: the cards end at ${first.bottom}, the board at ${first.boardBottom}`);
    await frame(page);
    await expectGoodWindow(page, "after the first board");
    const below = await page.evaluate(() => {
      const board = document.querySelector(".memo-board").getBoundingClientRect();
      const cards = [...document.querySelectorAll(".memo-grid > .memo-card")];
      return { cardsBottom: cards.at(-1).getBoundingClientRect().bottom, boardBottom: board.bottom, view: board.height };
    });
    assert.ok(below.cardsBottom >= below.boardBottom + below.view - 250, `rows below the screen: ${JSON.stringify(below)}`);
  });
});

test("fast scrolling, resizing and font size changes keep the viewport covered and the top card in place", async () => {
  await withBoard(browser, { seed }, async ({ page }) => {
    // Jumps in one frame each, as a dragged scroll bar makes them.
    for (const position of [0.9, 0.1, 0.55, 0.56, 0.3, 1, 0]) {
      await page.evaluate((p) => {
        const board = document.querySelector(".memo-board");
        board.scrollTop = p * (board.scrollHeight - board.clientHeight);
      }, position);
      await frame(page);
      await expectGoodWindow(page, `scrolled to ${position}`);
    }
    await page.evaluate(() => {
      const board = document.querySelector(".memo-board");
      board.scrollTop = board.scrollHeight * 0.4;
    });
    await frame(page);
    const before = await expectGoodWindow(page, "before resizing");
    for (const [change, run] of [
      ["narrower", () => page.setViewportSize({ width: 900, height: 700 })],
      ["wider", () => page.setViewportSize({ width: 1300, height: 900 })],
      ["larger font", async () => { await page.keyboard.press("Control+="); await page.keyboard.press("Control+="); }],
      ["smaller font", async () => { for (let i = 0; i < 5; i += 1) await page.keyboard.press("Control+-"); }],
    ]) {
      await run();
      await frame(page);
      const after = await expectGoodWindow(page, change);
      // The card at the top stays at the top: the one that was there, or the
      // first of the row that now holds it.
      const topIndex = Number(after.topId.slice(1));
      const beforeIndex = Number(before.topId.slice(1));
      assert.ok(Math.abs(topIndex - beforeIndex) <= 6, `${change}: top card ${before.topId} became ${after.topId}`);
    }
  });
});

test("a reply that keeps every card: a copy moves nothing, an edit that makes a card taller grows the board", async () => {
  await withBoard(browser, { seed }, async ({ page }) => {
    const scrollTo = async (p) => {
      await page.evaluate((at) => {
        const board = document.querySelector(".memo-board");
        board.scrollTop = at * (board.scrollHeight - board.clientHeight);
      }, p);
      await frame(page);
    };
    // How far the windowed board's height is from the full board's, with
    // the top rows drawn and with them in the padding above the drawn rows.
    const errors = async () => {
      await page.mouse.move(1, 1); // a hovered card is lifted
      await scrollTo(0);
      const top = await page.evaluate(compareWithFullGrid);
      await scrollTo(0.5);
      const middle = await page.evaluate(compareWithFullGrid);
      await scrollTo(0);
      assert.deepEqual([top.mismatches, middle.mismatches], [[], []], "card boxes");
      return [top.heightError, middle.heightError];
    };
    await errors(); // every card on the way measured once
    const start = await errors();
    await page.locator('.memo-card[data-id="m4"]').click();
    await page.waitForSelector(".flash-message");
    assert.deepEqual(await errors(), start, "after a copy");

    // A title of many lines makes its row the tallest of the board.
    await page.locator('.memo-card[data-id="m1"]').click({ button: "right" });
    await page.click("#memo-title");
    await page.keyboard.press("End");
    await page.keyboard.type(" 아주 긴 제목".repeat(40));
    await page.keyboard.press("Control+Enter");
    await page.waitForSelector(".modal-backdrop", { state: "detached" });
    const edited = await errors();
    assert.ok(edited.every((e, i) => Math.abs(e - start[i]) <= 0.5), `after the edit: ${edited} against ${start}`);
  });
});

test("searching while scrolled: the list that matches is windowed too, a short one drawn whole", async () => {
  await withBoard(browser, { seed }, async ({ page }) => {
    await page.evaluate(() => {
      const board = document.querySelector(".memo-board");
      board.scrollTop = board.scrollHeight * 0.6;
    });
    await frame(page);
    await page.focus("#memo-search");
    await page.keyboard.type("줄");
    await frame(page);
    const matching = await expectGoodWindow(page, "searching 줄");
    assert.ok(matching.total > 600 && matching.total < 700, `${matching.total} cards match`);
    await page.keyboard.type(" 99");
    await frame(page);
    const few = await page.evaluate(inspectWindow);
    assert.ok(few.runMatches && few.count === few.total && few.total > 0 && few.total < 20, JSON.stringify(few));
    assert.equal(await page.evaluate(() => document.querySelector(".memo-grid").getAttribute("style")), null);
    await page.fill("#memo-search", "");
    await frame(page);
    await expectGoodWindow(page, "search cleared");
    assert.equal(await page.evaluate(() => document.activeElement.id), "memo-search");
  });
});

test("a card dragged to the bottom edge scrolls the board, stays in the document and drops far down", async () => {
  await withBoard(browser, { seed }, async ({ page, server, errors }) => {
    const sent = recordCommands(page);
    await page.evaluate(() => {
      document.addEventListener("dragstart", (event) => {
        window.__source = event.target;
        window.__sourceLeft = false;
      }, true);
      window.__events = [];
      for (const type of ["drop", "dragend"]) {
        document.addEventListener(type, (event) => window.__events.push(`${type}@${event.target.closest?.(".memo-card")?.dataset.id ?? event.target.className} ${event.clientY} ${document.querySelector(".memo-board").scrollTop}`), true);
      }
      document.querySelector(".memo-board").addEventListener("scroll", () => {
        if (window.__source && !window.__source.isConnected) window.__sourceLeft = true;
      });
    });
    const source = page.locator('.memo-card[data-id="m1"]');
    const box = await source.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2 + 30, { steps: 5 });
    const board = await page.locator(".memo-board").boundingBox();
    await page.mouse.move(board.x + board.width / 2, board.y + board.height - 8, { steps: 5 });
    // Held at the edge until the board has scrolled most of the way. The
    // pointer trembles by a pixel: the test browser sends drag-over events
    // only when it moves.
    let tremble = 0;
    await waitFor(
      async () => {
        tremble = 1 - tremble;
        await page.mouse.move(board.x + board.width / 2 + tremble, board.y + board.height - 8);
        return page.evaluate(() => {
          const b = document.querySelector(".memo-board");
          return b.scrollTop > 0.7 * (b.scrollHeight - b.clientHeight);
        });
      },
      60_000,
    ).catch(async (error) => {
      const why = await page.evaluate(() => `${window.__events.join(" ")}, scrolled ${document.querySelector(".memo-board").scrollTop}`);
      throw new Error(`${error.message}: ${why} ${errors.map((e) => e.stack).join("; ")}`);
    });
    // Back in the middle, until the board has come to rest.
    let last = -1;
    await waitFor(async () => {
      tremble = 1 - tremble;
      await page.mouse.move(board.x + board.width / 2 + tremble, board.y + board.height / 2);
      const now = await page.evaluate(() => document.querySelector(".memo-board").scrollTop);
      const still = now === last;
      last = now;
      return still;
    }, 30_000);
    // The card in the middle of the board, to drop onto.
    const spot = await page.evaluate(() => {
      const b = document.querySelector(".memo-board").getBoundingClientRect();
      const middle = b.top + b.height / 2;
      const cards = [...document.querySelectorAll(".memo-card:not([hidden]):not(.is-pinned)")];
      const card = cards.find((c) => c.getBoundingClientRect().bottom > middle);
      if (!card) {
        const board = document.querySelector(".memo-board");
        return { id: `none: ${board.scrollTop}/${board.scrollHeight} ${cards.length} cards, ${cards[0]?.getBoundingClientRect().top}..${cards.at(-1)?.getBoundingClientRect().bottom}, board ${b.top}..${b.bottom}` };
      }
      const r = card.getBoundingClientRect();
      return { id: card.dataset.id, x: r.left + r.width / 2, y: r.top + r.height / 2, at: document.querySelector(".memo-board").scrollTop };
    });
    assert.ok(spot.x !== undefined, spot.id);
    await page.mouse.move(spot.x, spot.y, { steps: 5 });
    await frame(page);
    await page.mouse.move(spot.x + 2, spot.y + 2);
    const target = spot.id;
    assert.match(target, /^m\d+$/, "a card under the pointer");
    assert.equal(await page.evaluate(() => window.__source.isConnected && !window.__sourceLeft), true);
    await page.mouse.up();
    await waitFor(() => sent.some((c) => c.name === "reorder_memos")).catch(async (error) => {
      throw new Error(`${error.message}: onto ${target} ${JSON.stringify(spot)}, ${await page.evaluate(() => window.__events.join(" "))}`);
    });
    const order = sent.find((c) => c.name === "reorder_memos").args.orderIds;
    assert.ok(order.indexOf("m1") > 600, `m1 dropped at ${order.indexOf("m1")} (onto ${target})`);
    await waitFor(async () => (await page.locator(".flash-message").textContent()) === "메모 순서를 변경했습니다.");
    assert.equal(server.storedMemos().filter((m) => !m.pinned).findIndex((m) => m.id === "m1"), order.indexOf("m1"));
    await expectGoodWindow(page, "after the drop");
    assert.equal(await page.locator(".memo-card[hidden]").count(), 0);
  });
});
