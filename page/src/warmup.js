// The first board's one-time costs, paid while the page waits for its list.
//
// The first layout of the board is mostly first-time work of the engine:
// the stylesheet's rules, a font for every text style (the Korean fallback
// font is looked up for each size and weight) and the date formatter's
// locale data. Measured at 1,000 and 10,000 memos, the first render took
// about 80 ms, of which about 55 ms went away when the same markup had been
// laid out once before. The list takes 15 to 90 ms to arrive after the
// script starts, time in which the page has nothing else to do, so the
// board's markup is laid out then, out of sight and outside the root, and
// dropped again. Each step is a task of its own, and no step starts once the
// list is there: a list that comes early is drawn first, and the rest of the
// one-time work is then paid by that first render, as before.

import { renderBottomBar, renderHeader, renderStatusBar } from "./bars.js";
import { renderBoard } from "./cards.js";
import { formatMemoDate } from "./text.js";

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

function layOutOnce(doc, markup, fontSize) {
  const holder = doc.createElement("div");
  holder.setAttribute("aria-hidden", "true");
  holder.style.cssText = `position: fixed; left: -20000px; top: 0; width: 1200px; height: 860px; visibility: hidden; --memo-title-size: ${fontSize}px;`;
  holder.innerHTML = markup;
  // The real board's ids stay unique, whenever it comes.
  for (const el of holder.querySelectorAll("[id]")) el.removeAttribute("id");
  doc.body.append(holder);
  // Text is shaped (and its fonts found) only when its box is laid out.
  for (const el of holder.querySelectorAll("p, span, h3, button, strong")) el.getBoundingClientRect();
  holder.remove();
}

function steps(fontSize) {
  return [
    (doc) =>
      layOutOnce(
        doc,
        `<main class="shell">${renderHeader()}${renderStatusBar("전체 메모 10개", "메모 내용을 클립보드에 복사했습니다.")}${renderBoard([], noMarks)}${renderBottomBar("", fontSize, 0, false)}</main>`,
        fontSize,
      ),
    () => formatMemoDate(sampleMemo.updated_at),
    (doc) =>
      layOutOnce(
        doc,
        `<main class="shell">${renderBoard([sampleMemo, { ...sampleMemo, id: "warm-up-2", pinned: false }], noMarks)}</main>`,
        fontSize,
      ),
  ];
}

const yieldTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// Runs the steps one task at a time until `arrived()` says the list is there.
export async function warmUpBoard(doc, fontSize, arrived) {
  for (const step of steps(fontSize)) {
    await yieldTask();
    if (arrived()) return;
    step(doc);
  }
}
