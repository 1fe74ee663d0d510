// The cards' keys: one per memo, distinct even where a hand-edited file
// repeats an id, and whether the ids were unique (the render then takes a
// filtered run's ids as its keys).

import assert from "node:assert/strict";
import { test } from "node:test";

import { keysOf, listKeysOf } from "../../../page/src/board.js";

test("listKeysOf: ids as keys, a repeat numbered after a NUL, and whether every id was unique", () => {
  const cases = [
    [[], [], true],
    [["a", "b", "c"], ["a", "b", "c"], true],
    // Numbers as the file may hold them are keyed by their text.
    [[7, "7"], ["7", "7\u00001"], false],
    [["a", "b", "a", "a"], ["a", "b", "a\u00001", "a\u00002"], false],
    // Only the last of a long list repeats: unique is told by the whole run.
    [[...Array.from({ length: 300 }, (_, i) => `m${i}`), "m0"], [...Array.from({ length: 300 }, (_, i) => `m${i}`), "m0\u00001"], false],
  ];
  for (const [ids, keys, unique] of cases) {
    const run = ids.map((id) => ({ id }));
    assert.deepEqual(listKeysOf(run), { keys, unique }, JSON.stringify(ids.slice(-3)));
    assert.deepEqual(keysOf(run), keys);
  }
});
