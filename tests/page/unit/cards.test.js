// What a screen reader hears of a card: its name, its description and the
// element ids that tie them together.
process.env.TZ = "Asia/Seoul";

import assert from "node:assert/strict";
import { test } from "node:test";

import { cardDescription, cardName, memoElementId, renderCard, renderCardMenu } from "../../../page/src/cards.js";
import { formatMemoDate } from "../../../page/src/text.js";

const forty = "가나다라마바사아자차카타파하".repeat(3).slice(0, 40);

test("a card's name: title or 제목 없음, then the first preview line cut to 40 characters", () => {
  const cases = [
    [{ title: "회의", content: "\n  첫 줄  \n둘째" }, "회의, 첫 줄"],
    [{ title: "", content: "본문" }, "제목 없음, 본문"],
    [{ title: "빈 메모", content: " \n\t" }, "빈 메모, 내용 없음"],
    [{ title: "딱 마흔", content: forty }, `딱 마흔, ${forty}`],
    [{ title: "마흔하나", content: `${forty}끝` }, `마흔하나, ${forty.slice(0, 39)}…`],
    // Characters, not UTF-16 units: an emoji counts once.
    [{ title: "e", content: "😀".repeat(41) }, `e, ${"😀".repeat(39)}…`],
  ];
  for (const [memo, name] of cases) assert.equal(cardName(memo), name, JSON.stringify(memo));
});

test("a card's description: colour label, pinned state and the date the card shows", () => {
  const stamp = "2026-03-04T05:06:00Z";
  const date = formatMemoDate(stamp);
  assert.match(date, /3월 4일/);
  assert.equal(cardDescription({ color: "sky", pinned: false, updated_at: stamp }), `하늘 색, ${date} 수정`);
  assert.equal(cardDescription({ color: "teal", pinned: true, updated_at: stamp }), `호박 색, 고정됨, ${date} 수정`);
});

test("element ids made from memo ids are distinct, with no space, and the markup points at them", () => {
  const ids = ["a b", "a_20_b", "a\"b", "메모", "a-b"];
  const made = ids.map((id) => memoElementId("memo-desc-", id));
  assert.equal(new Set(made).size, ids.length);
  for (const id of made) assert.match(id, /^memo-desc-[A-Za-z0-9_-]+$/);
  const card = renderCard({ id: "a b", title: "<t>", content: "c", color: "ink", pinned: false, updated_at: "" }, true, false, false, 3, 9, false);
  assert.match(card, /role="option" tabindex="-1" aria-selected="true" aria-posinset="3" aria-setsize="9" aria-label="&lt;t&gt;, c" aria-describedby="memo-desc-a_20_b"/);
  assert.match(card, /<span id="memo-desc-a_20_b" hidden>잉크 색,  수정<\/span>/);
  const menu = renderCardMenu({ id: "x", title: "", color: "rose", pinned: true });
  assert.match(menu, /role="menu" aria-label="'제목 없음' 메뉴"/);
  assert.equal(menu.match(/role="menuitemradio"/g).length, 10);
  assert.match(menu, /data-color="rose"[^>]*aria-checked="true"/);
});
