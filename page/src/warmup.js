// The first board's one-time costs, paid while the page waits for its list.
//
// The first layout of the board is mostly first-time work of the engine:
// the stylesheet's rules, a font for every text style (the Korean fallback
// font is looked up for each size and weight, which is most of it) and the
// date formatter's locale data. Traced in the real window at 1,000 and
// 10,000 memos, the first render took about 80 ms, of which about 55 ms
// went away when the same markup had been laid out once before. The list
// comes 15 to 90 ms after the script starts, time in which the page has
// nothing else to do, so the board's markup is laid out then, out of sight
// and outside the root.
//
// The work goes in small steps, each a task of its own: the markup without
// its texts first, then a few texts at a time, so that a list that arrives
// meanwhile waits for one step at most. Once the list is there no step
// starts, the markup is dropped, and the rest of the one-time work is paid
// by the first render, as it would have been.

import { renderBottomBar, renderHeader, renderStatusBar } from "./bars.js";
import { renderBoard } from "./cards.js";

// Characters of each kind a card shows: Hangul, Latin, digits, punctuation.
const sampleMemo = {
  id: "warm-up",
  title: "회의 메모 12 Ab",
  content: "오늘 오후 세 시에 팀 회의가 있습니다. Note 1, 2.\n다음 주 월요일까지 보고서를 제출해야 합니다.",
  color: "sky",
  pinned: true,
  updated_at: "2026-01-01T09:30:00Z",
};
const noMarks = { selectedIds: new Set(), openMenuId: null, dragOverId: null, focusedId: null };
const textsPerStep = 3;

function boardMarkup(fontSize) {
  const cards = [sampleMemo, { ...sampleMemo, id: "warm-up-2", pinned: false }];
  return `<main class="shell">${renderHeader()}${renderStatusBar("전체 메모 10개", "메모 내용을 클립보드에 복사했습니다.")}${renderBoard(
    cards,
    noMarks,
  )}${renderBottomBar("", fontSize, 0, false)}</main>`;
}

// A task, not a timer: chained timers are held back by the engine after a
// few rounds, and the steps would then wait for nothing.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// Starts the steps; returns the function that stops them and drops the
// markup (call it as soon as the list is there).
export function warmUpBoard(doc, fontSize) {
  let holder = null;
  let stopped = false;
  const texts = [];

  function stop() {
    stopped = true;
    holder?.remove();
    holder = null;
  }

  function build() {
    holder = doc.createElement("div");
    holder.setAttribute("aria-hidden", "true");
    holder.style.cssText = `position: fixed; left: -20000px; top: 0; width: 1200px; height: 860px; visibility: hidden; --memo-title-size: ${fontSize}px;`;
    holder.innerHTML = boardMarkup(fontSize);
    // The real board's ids stay unique, whenever it comes.
    for (const el of holder.querySelectorAll("[id]")) el.removeAttribute("id");
    const walker = doc.createTreeWalker(holder, NodeFilter.SHOW_TEXT);
    const cardTexts = [];
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (node.data.trim() === "") continue;
      (node.parentElement.closest(".memo-card") ? cardTexts : texts).push({ node, data: node.data });
      node.data = "";
    }
    // The bars' texts first: every board needs them, an empty one too.
    texts.push(...cardTexts);
    doc.body.append(holder);
  }

  async function run() {
    await nextTask();
    if (stopped) return;
    // The cards' markup formats their dates: the formatter is made here.
    build();
    holder.getBoundingClientRect();
    // Text is shaped, and its fonts found, only when it is laid out.
    for (let i = 0; i < texts.length; i += textsPerStep) {
      await nextTask();
      if (stopped) return;
      for (const { node, data } of texts.slice(i, i + textsPerStep)) node.data = data;
      holder.getBoundingClientRect();
    }
    stop();
  }
  run().catch(stop);
  return stop;
}
