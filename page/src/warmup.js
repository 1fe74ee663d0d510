// The first board's one-time costs, paid while the page waits for its list.
//
// The first layout of the board is mostly first-time work of the engine:
// the stylesheet's rules, a font for every text style (the Korean fallback
// font is looked up for each size and weight, which is most of it) and the
// date formatter's locale data. The list comes 10 to 90 ms after the script
// starts (more memos, later), time in which the page has nothing else to
// do, so the board's markup is laid out then, out of sight and outside the
// root.
//
// The work goes in three steps, each a task of its own, in the order in
// which boards need it: the bars with their texts (every board has them, an
// empty one too), the date formatter (about 6 ms, for the cards' dates),
// then two cards with their texts. A list that arrives meanwhile waits for
// one step at most; no step starts after it, the markup is dropped, and the
// rest of the one-time work is paid by the first render, as it would have
// been. Traced in the real window, laying out the cards' markup before its
// texts (as this did before) was no gain: the texts' fonts are most of the
// cost, and at 0 memos the list waited for cards it does not draw.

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

  function stop() {
    stopped = true;
    holder?.remove();
    holder = null;
  }

  // Markup without its ids: the real board's stay unique, whenever it comes.
  function fragment(markup) {
    const template = doc.createElement("template");
    template.innerHTML = markup;
    for (const el of template.content.querySelectorAll("[id]")) el.removeAttribute("id");
    return template.content;
  }

  async function run() {
    await nextTask();
    if (stopped) return;
    holder = doc.createElement("div");
    holder.setAttribute("aria-hidden", "true");
    holder.style.cssText = `position: fixed; left: -20000px; top: 0; width: 1200px; height: 860px; visibility: hidden; --memo-title-size: ${fontSize}px;`;
    holder.append(
      fragment(
        `<main class="shell">${renderHeader()}${renderStatusBar("전체 메모 10개", "메모 내용을 클립보드에 복사했습니다.")}${renderBottomBar(
          "",
          fontSize,
          0,
          false,
        )}</main>`,
      ),
    );
    doc.body.append(holder);
    // Text is shaped, and its fonts found, only when it is laid out.
    holder.getBoundingClientRect();
    await nextTask();
    if (stopped) return;
    formatMemoDate(sampleMemo.updated_at);
    await nextTask();
    if (stopped) return;
    const cards = [sampleMemo, { ...sampleMemo, id: "warm-up-2", pinned: false }];
    holder.querySelector(".bottom-bar").before(fragment(renderBoard(cards, noMarks)));
    holder.getBoundingClientRect();
    stop();
  }
  run().catch(stop);
  return stop;
}
