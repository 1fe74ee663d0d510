// Where the board keys land: the rules of navigation.js on boards of one
// and of several columns, including a short last row.
import assert from "node:assert/strict";
import { test } from "node:test";

import { rangeIds, targetIndex } from "../../../page/src/navigation.js";

test("board keys land on the card the rules name", () => {
  // 4 columns, 10 cards: rows 0-3, 4-7, 8-9; 1 page = 2 rows.
  const grid = { count: 10, columns: 4, pageRows: 2 };
  // One column, 6 cards; 1 page = 3 rows.
  const column = { count: 6, columns: 1, pageRows: 3 };
  const cases = [
    [grid, 0, "ArrowLeft", 0],
    [grid, 0, "ArrowRight", 1],
    [grid, 3, "ArrowRight", 4],
    [grid, 9, "ArrowRight", 9],
    [grid, 1, "ArrowUp", 1],
    [grid, 5, "ArrowUp", 1],
    [grid, 1, "ArrowDown", 5],
    [grid, 6, "ArrowDown", 9],
    [grid, 7, "ArrowDown", 9],
    [grid, 9, "ArrowDown", 9],
    [grid, 6, "Home", 0],
    [grid, 2, "End", 9],
    [grid, 2, "PageDown", 9],
    [grid, 1, "PageDown", 9],
    [grid, 0, "PageDown", 8],
    [grid, 9, "PageUp", 1],
    [grid, 5, "PageUp", 1],
    [column, 0, "ArrowDown", 1],
    [column, 0, "ArrowRight", 1],
    [column, 3, "ArrowUp", 2],
    [column, 0, "ArrowUp", 0],
    [column, 5, "ArrowDown", 5],
    [column, 0, "PageDown", 3],
    [column, 4, "PageDown", 5],
    [column, 4, "PageUp", 1],
    [column, 2, "PageUp", 0],
  ];
  for (const [board, index, key, expected] of cases) {
    assert.equal(targetIndex(key, { index, ...board }), expected, `${board.columns} columns: ${key} from ${index}`);
  }
  assert.equal(targetIndex("End", { index: 0, count: 0, columns: 3, pageRows: 1 }), -1);
});

test("a range runs from the anchor to the target either way", () => {
  const ids = ["a", "b", "c", "d", "e"];
  assert.deepEqual(rangeIds(ids, 1, 3), ["b", "c", "d"]);
  assert.deepEqual(rangeIds(ids, 3, 0), ["a", "b", "c", "d"]);
  assert.deepEqual(rangeIds(ids, 2, 2), ["c"]);
});
