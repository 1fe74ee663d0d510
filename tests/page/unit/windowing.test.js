// The windowed board's height estimate counts preview lines without drawing
// them; the count must agree with what a card draws (previewLines).

import assert from "node:assert/strict";
import { test } from "node:test";

import { previewLines } from "../../../page/src/text.js";
import { previewLineCount } from "../../../page/src/windowing.js";

test("previewLineCount: the lines a card's preview draws, one for an empty preview", () => {
  const contents = [
    "",
    "only",
    "\n\n  first  \nsecond\nthird",
    "\n \n\t\n",
    "a\r\nb",
    "\r\n\r\nx",
    // White space of other kinds counts as blank, as trim() sees it.
    "\u00a0\u3000\n\u2028\nline",
    "\ufeff\nA\nB",
    "   \n   tail",
    "x\n\n\n\ny\nz",
    "no newline at all but long ".repeat(20),
    null,
    undefined,
  ];
  for (const content of contents) {
    assert.equal(previewLineCount(content), Math.max(1, previewLines(content).length), JSON.stringify(content));
  }
  // The shared pattern starts afresh each call.
  assert.equal(previewLineCount("a\nb"), 2);
  assert.equal(previewLineCount("a"), 1);
});
