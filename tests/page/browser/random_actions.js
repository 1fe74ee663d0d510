// The random-action run shared by the equivalence tests: seeded actions on a
// board (clicks, searches, edits, pins, colours, deletes, selections, moves,
// drags, undo, failing replies, scrolling), and after each one the document
// compared with what the page draws from scratch from the same state, and
// the focus and caret with the rules.
import assert from "node:assert/strict";

import { waitFor, withBoard } from "./harness.js";

const words = ["회의", "장보기", "여행", "독서", "운동", "계획", "메모", "<b>", "A&B", "\"따옴\"", "일정", "요리"];

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function seedList(count, rand) {
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const colors = ["amber", "gold", "sky", "emerald", "violet", "rose", "orange", "lime", "slate", "ink", "teal"];
  const memos = [];
  for (let i = 0; i < count; i += 1) {
    const lines = Math.floor(rand() * 4);
    const content = Array.from({ length: lines }, () => `${pick(words)} ${pick(words)} ${i}`).join(rand() < 0.3 ? "\n\n" : "\n");
    memos.push({
      id: `m${i}`,
      title: rand() < 0.1 ? "" : `${pick(words)} ${i}`,
      content,
      color: pick(colors),
      completed: true,
      use_count: 0,
      pinned: rand() < 0.15,
      sort_order: i,
      created_at: "2026-01-01T00:00:00Z",
      updated_at: `2026-0${1 + Math.floor(rand() * 9)}-1${Math.floor(rand() * 9)}T0${Math.floor(rand() * 9)}:00:00Z`,
    });
  }
  return memos;
}

// Runs in the page: the document's shell and the full rebuild, each as a
// canonical tree (attributes sorted, fields by their live value). On a
// windowed board the cards in the document are compared with the same run
// of cards in the full rebuild, and the grid's padding that stands for the
// rest is left out.
function compareWithReference() {
  const windowed = document.querySelectorAll(".memo-grid > .memo-card:not([hidden]):not([data-parked])").length <
    new DOMParser().parseFromString(window.__wendleBoard.referenceMarkup(), "text/html").querySelectorAll(".memo-grid > .memo-card").length;
  function canon(node) {
    if (node.nodeType === Node.TEXT_NODE) return node.data;
    const grid = node.classList.contains("memo-grid");
    // The Tab stop of a windowed board is the first drawn card when the
    // focused one is not drawn, which the full rebuild cannot know.
    const card = node.classList.contains("memo-card");
    const attrs = node
      .getAttributeNames()
      .filter((name) => !(name === "value" && node.tagName === "INPUT") && !(grid && name === "style"))
      .filter((name) => !(windowed && card && name === "tabindex"))
      .sort()
      .map((name) => `${name}=${node.getAttribute(name)}`);
    const out = { tag: node.tagName, attrs };
    if (node.tagName === "INPUT" || node.tagName === "TEXTAREA") out.value = node.value;
    else {
      out.children = [...node.childNodes]
        .filter((c) => c.nodeType === 3 || (c.nodeType === 1 && !c.hidden && !c.hasAttribute("data-parked")))
        .map(canon);
    }
    return out;
  }
  const template = document.createElement("template");
  template.innerHTML = window.__wendleBoard.referenceMarkup();
  const doc = document.querySelector("#app > main");
  const ref = template.content.firstElementChild;
  const shown = [...doc.querySelectorAll(".memo-grid > .memo-card:not([hidden]):not([data-parked])")];
  const all = [...ref.querySelectorAll(".memo-grid > .memo-card")];
  if (shown.length < all.length) {
    const first = shown.length ? all.findIndex((c) => c.dataset.id === shown[0].dataset.id) : 0;
    if (first < 0) return { document: `first card ${shown[0].dataset.id} is not in the full board` };
    all.forEach((card, i) => {
      if (i >= first && i < first + shown.length) return;
      // An open menu goes with its card.
      if (card.nextElementSibling?.classList.contains("memo-menu")) card.nextElementSibling.remove();
      card.remove();
    });
  }
  const a = JSON.stringify(canon(doc));
  const b = JSON.stringify(canon(ref));
  if (a === b) return null;
  let i = 0;
  while (a[i] === b[i]) i += 1;
  return { document: a.slice(Math.max(0, i - 200), i + 200), reference: b.slice(Math.max(0, i - 200), i + 200) };
}

export async function randomActions(browser, { memos, steps, seed: seedNumber }) {
  const rand = rng(seedNumber);
  const seed = (server) => server.seedFile(seedList(memos, rand));
  await withBoard(browser, { seed }, async ({ page }) => {
    let inFlight = 0;
    let failNext = false;
    page.on("request", (r) => r.url().includes("/invoke/") && (inFlight += 1));
    const done = (r) => r.url().includes("/invoke/") && (inFlight -= 1);
    page.on("requestfinished", done);
    page.on("requestfailed", done);
    // A failing reply: the command goes to a name the back end does not
    // know, so it is answered in its turn with a rejection.
    await page.route("**/invoke/*", (route) => {
      if (!failNext || route.request().url().endsWith("/load_memos")) return route.continue();
      failNext = false;
      return route.continue({ url: route.request().url().replace(/\/invoke\/[^/]+$/, "/invoke/no_such_command") });
    });

    const settle = async () => {
      await waitFor(() => inFlight === 0, 15_000);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    };
    const pick = (list) => list[Math.floor(rand() * list.length)];
    const cardIds = () => page.evaluate(() => [...document.querySelectorAll(".memo-card")].map((c) => c.dataset.id));
    const clickIn = (selector) =>
      page.evaluate((s) => {
        const el = document.querySelector(s);
        if (el) el.click();
        return Boolean(el);
      }, selector);
    const cardSel = (id, inner = "") => `.memo-card[data-id="${id}"] ${inner}`;
    // Out of any text field, to a control that takes no text: the board's
    // Tab stop, else "+ 새 메모"; inside the open editor its close button.
    const blur = () =>
      page.evaluate(() => {
        const active = document.activeElement;
        if (!(active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement)) return;
        const target = document.querySelector(".editor-header [data-action='close-editor']") ??
          document.querySelector('.memo-card[tabindex="0"]') ??
          document.querySelector(".add-button");
        target.focus();
      });
    // Synthetic drag events: the page's handlers do not tell them apart.
    const dragCard = (from, to) =>
      page.evaluate(
        ([f, t]) => {
          const source = document.querySelector(`.memo-card[data-id="${f}"]`);
          const target = document.querySelector(`.memo-card[data-id="${t}"] .memo-title`);
          if (!source || !target) return;
          const dataTransfer = new DataTransfer();
          const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer }));
          if (!fire(source, "dragstart")) return;
          fire(target, "dragover");
          fire(target, "drop");
          fire(source, "dragend");
        },
        [from, to],
      );

    let searchTyped = false;
    // A board key pressed wherever the focus is; in the search field it is
    // the user's own caret move or typing.
    let keyed = false;
    const key = async (k) => {
      keyed = true;
      await page.keyboard.press(k);
    };
    const actions = [
      ["click a card", async () => { const ids = await cardIds(); if (ids.length) await clickIn(cardSel(pick(ids), ".memo-title")); }],
      ["open or close a menu", async () => { const ids = await cardIds(); if (ids.length) await clickIn(cardSel(pick(ids), ".menu-button")); }],
      ["pin from the menu", () => clickIn('.memo-menu [data-action="toggle-pin"]')],
      ["colour from the menu", () => clickIn(`.memo-menu .color-swatch:nth-child(${1 + Math.floor(rand() * 10)})`)],
      ["delete from the menu", () => clickIn('.memo-menu [data-action="delete-one"]')],
      ["click outside", () => clickIn(".status-bar")],
      ["selection mode", () => clickIn('[data-action="toggle-selection-mode"]')],
      ["move up", () => clickIn('[data-action="move-selected-up"]')],
      ["move down", () => clickIn('[data-action="move-selected-down"]')],
      ["clear selection", () => clickIn('[data-action="clear-selection"]')],
      ["delete selected", () => clickIn('[data-action="delete-selected"]')],
      ["Delete key", async () => { await blur(); await page.keyboard.press("Delete"); }],
      ["undo", async () => { await blur(); await page.keyboard.press("Control+z"); }],
      ["font size", () => page.keyboard.press(rand() < 0.5 ? "Control+=" : "Control+-")],
      ["drag", async () => { const ids = await cardIds(); if (ids.length > 1) await dragCard(pick(ids), pick(ids)); }],
      ["type a search", async () => {
        await page.focus("#memo-search");
        const r = rand();
        if (r < 0.3) await page.keyboard.press("Backspace");
        else if (r < 0.4) await page.keyboard.press("ArrowLeft");
        await page.keyboard.type(pick(["회", "의", " ", "1", "A", "<", "메모", "2"]));
        searchTyped = true;
      }],
      ["clear the search", async () => { await page.fill("#memo-search", ""); searchTyped = true; }],
      ["type a search while a reply comes", async () => {
        const ids = await cardIds();
        await page.focus("#memo-search");
        if (ids.length) await clickIn(cardSel(pick(ids), ".memo-title"));
        await page.keyboard.type(pick(["1", "3"]));
        searchTyped = true;
      }],
      ["edit a card", async () => {
        const ids = await cardIds();
        if (!ids.length) return;
        await page.evaluate((s) => document.querySelector(s)?.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })), cardSel(pick(ids)));
      }],
      ["new memo", () => page.keyboard.press("Control+n")],
      ["type in the editor", async () => {
        if (!(await page.$("#memo-editor"))) return;
        await page.focus(rand() < 0.5 ? "#memo-title" : "#memo-editor");
        await page.keyboard.type(pick(["가", "x", "\n", " 메모"]));
      }],
      ["editor colour", () => clickIn(`.editor-color-grid .color-swatch:nth-child(${1 + Math.floor(rand() * 10)})`)],
      ["save and keep open", async () => { if (await page.$("#memo-editor")) { await page.focus("#memo-editor"); await page.keyboard.press("Control+s"); } }],
      ["save and close", () => clickIn('[data-action="save-editor"]')],
      ["close the editor", () => clickIn(rand() < 0.5 ? ".modal-backdrop" : '.editor-header [data-action="close-editor"]')],
      ["fail the next command", async () => { failNext = true; }],
      ["into the board by key", async () => { await page.focus("#memo-search"); await key("ArrowDown"); }],
      ["arrow key", () => key(pick(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown", "Control+End"]))],
      ["range by key", () => key(pick(["Shift+ArrowRight", "Shift+ArrowDown", "Shift+ArrowLeft"]))],
      ["Enter on a card", () => key("Enter")],
      ["Space on a card", () => key("Space")],
      ["move by key", () => key(pick(["Alt+ArrowUp", "Alt+ArrowDown"]))],
      ["edit by key", () => key("F2")],
      ["menu by key", async () => {
        await key("Shift+F10");
        await key(pick(["ArrowDown", "ArrowUp", "End", "Escape", "Tab"]));
      }],
      ["act in the menu by key", () => key(pick(["Enter", "Escape"]))],
      ["copy the nth by key", () => key(`Control+${1 + Math.floor(rand() * 9)}`)],
      ["scroll", () => page.evaluate((p) => {
        const board = document.querySelector(".memo-board");
        board.scrollTop = p * (board.scrollHeight - board.clientHeight);
      }, rand())],
    ];

    // The run starts where a user starts typing: in the search field.
    await page.focus("#memo-search");
    for (let step = 0; step < steps; step += 1) {
      const [name, run] = pick(actions);
      const caretBefore = await page.evaluate(() => {
        const f = document.getElementById("memo-search");
        return document.activeElement === f ? [f.selectionStart, f.value] : null;
      });
      searchTyped = false;
      keyed = false;
      const rendersBefore = await page.evaluate(() => window.__wendleBoard.renderCount());
      await run();
      await settle();
      const where = `step ${step}: ${name}`;
      const diff = await page.evaluate(compareWithReference);
      assert.equal(diff, null, `${where}: ${JSON.stringify(diff)}`);
      const focus = await page.evaluate(() => {
        const active = document.activeElement;
        return {
          id: active?.id ?? "",
          start: active?.selectionStart ?? null,
          end: active?.selectionEnd ?? null,
          value: active?.value ?? null,
          editorOpen: Boolean(document.getElementById("memo-editor")),
          rendered: window.__wendleBoard.renderCount(),
        };
      });
      if (searchTyped) {
        // Typing keeps the focus, and the caret stands right after the typed text.
        assert.equal(focus.id, "memo-search", where);
        assert.equal(focus.start, focus.end, where);
        if (caretBefore && name === "type a search") {
          assert.ok(focus.start >= 0 && focus.start <= focus.value.length, where);
        }
      } else if (focus.editorOpen && focus.rendered > rendersBefore && focus.id !== "memo-search") {
        // Every render while the editor is open gives the content field the focus.
        assert.equal(focus.id, "memo-editor", where);
      }
      // The focus is never left on the page's body, and on the board it is
      // on the focused memo's card (or the open menu's item).
      const rule = await page.evaluate(() => {
        const active = document.activeElement;
        const rule = window.__wendleBoard.focusRule();
        return {
          ...rule,
          body: active === null || active === document.body,
          card: active?.classList?.contains("memo-card") ? active.dataset.id : null,
          inMenu: Boolean(active?.closest?.(".memo-menu")),
        };
      });
      assert.equal(rule.body, false, `${where}: the focus is on body`);
      if (rule.menuFocus >= 0) assert.ok(rule.inMenu, `${where}: the focus is in the menu`);
      else if (rule.boardFocused && !rule.editorOpen) assert.equal(rule.card, rule.focusedId, `${where}: the focus is on the focused memo's card`);
      if (caretBefore && !searchTyped && !keyed && !focus.editorOpen) {
        // Renders that the user did not cause in the field leave its caret alone.
        if (focus.id === "memo-search") assert.equal(focus.start, caretBefore[0], where);
      }
    }
  });
}
