// Pure board logic: palette, escaping, error texts, previews, dates, search.
process.env.TZ = "Asia/Seoul";

import assert from "node:assert/strict";
import { test } from "node:test";

import { colorPalette, defaultColorId, paletteEntry } from "../../../page/src/palette.js";
import {
  errorText,
  escapeHtml,
  formatMemoDate,
  previewLines,
  summaryText,
  visibleMemos,
} from "../../../page/src/text.js";

test("palette: ten colours in swatch order, unknown ids fall back to amber", () => {
  assert.deepEqual(
    colorPalette.map((e) => e.id),
    ["amber", "gold", "sky", "emerald", "violet", "rose", "orange", "lime", "slate", "ink"],
  );
  assert.equal(defaultColorId, "amber");
  assert.deepEqual(paletteEntry("ink"), { id: "ink", label: "잉크", accent: "#1e293b", surface: "#f1f5f9" });
  for (const unknown of ["", "Amber", "purple", null, undefined, 3]) {
    assert.equal(paletteEntry(unknown).id, "amber", `fallback for ${String(unknown)}`);
  }
  assert.equal(paletteEntry("amber").surface, paletteEntry("orange").surface);
  assert.ok(Object.isFrozen(colorPalette[0]), "entries cannot be changed by a caller");
});

test("escapeHtml: every markup character, ampersands escaped once", () => {
  const cases = [
    ["plain 한글", "plain 한글"],
    ["<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"],
    [`"q" & 'a'`, "&quot;q&quot; &amp; &#39;a&#39;"],
    ["&lt;", "&amp;lt;"],
    ["</script><script>alert(1)</script>", "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"],
    ["", ""],
  ];
  for (const [input, expected] of cases) assert.equal(escapeHtml(input), expected);
});

test("errorText: texts unchanged, error objects give their message, anything else is unknown", () => {
  const cases = [
    ["메모 제목이 비어 있습니다.", "메모 제목이 비어 있습니다."],
    ["", ""],
    [new Error("network down"), "network down"],
    [new TypeError("Failed to fetch"), "Failed to fetch"],
    [{ message: "from object" }, "from object"],
    [{ message: 42 }, "알 수 없는 오류"],
    [{}, "알 수 없는 오류"],
    [42, "알 수 없는 오류"],
    [null, "알 수 없는 오류"],
    [undefined, "알 수 없는 오류"],
    [["list"], "알 수 없는 오류"],
  ];
  for (const [value, expected] of cases) assert.equal(errorText(value), expected, JSON.stringify(value));
});

test("previewLines: first two non-blank lines, trimmed", () => {
  const cases = [
    ["\n\n  first  \nsecond\nthird", ["first", "second"]],
    ["\n \n\t\n", []],
    ["", []],
    ["only", ["only"]],
    ["a\r\nb", ["a", "b"]],
    ["  inner  spaces stay  ", ["inner  spaces stay"]],
  ];
  for (const [content, expected] of cases) assert.deepEqual(previewLines(content), expected, JSON.stringify(content));
});

test("formatMemoDate: local month, day, hour and minute; no year, no seconds", () => {
  // 23:30:59 UTC on New Year's Eve is already 1 January in Seoul.
  const text = formatMemoDate("2026-12-31T23:30:59Z");
  assert.match(text, /^1월 1일 /);
  assert.match(text, /08:30$/);
  assert.doesNotMatch(text, /2027|59/);
  assert.equal(formatMemoDate("2026-03-04T05:06:07.123456Z"), formatMemoDate("2026-03-04T05:06:00Z"));
  for (const unreadable of ["", "yesterday", null, undefined, 0]) assert.equal(formatMemoDate(unreadable), "");
});

test("visibleMemos: trimmed, case-insensitive match on title or content, list order kept", () => {
  const memos = [
    { id: "1", title: "Shopping", content: "milk" },
    { id: "2", title: "work", content: "Report due" },
    { id: "3", title: "", content: "call mom about the report" },
    { id: "4", title: "<b>", content: "x" },
  ];
  const cases = [
    ["", ["1", "2", "3", "4"]],
    ["    ", ["1", "2", "3", "4"]],
    ["  REPORT ", ["2", "3"]],
    ["shop", ["1"]],
    ["<b>", ["4"]],
    ["nothing like it", []],
  ];
  for (const [query, ids] of cases) {
    assert.deepEqual(
      visibleMemos(memos, query).map((m) => m.id),
      ids,
      JSON.stringify(query),
    );
  }
});

test("summaryText: the empty-board text depends on the whole list, the count on the filtered one", () => {
  assert.equal(summaryText(0, 0), "메모가 없습니다. + 버튼으로 첫 메모를 만들어 보세요.");
  assert.equal(summaryText(10, 0), "전체 메모 0개");
  assert.equal(summaryText(10, 3), "전체 메모 3개");
});
