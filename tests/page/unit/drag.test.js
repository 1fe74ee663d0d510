// The order a drop produces, computed over every non-pinned id.
import assert from "node:assert/strict";
import { test } from "node:test";

import { orderAfterDrop } from "../../../page/src/drag.js";
import { normalOrder } from "../../../page/src/state.js";

test("orderAfterDrop: downward lands after the target, upward before it; unknown ids give no order", () => {
  const order = ["a", "b", "c", "d"];
  const cases = [
    ["a", "c", ["b", "c", "a", "d"]],
    ["d", "b", ["a", "d", "b", "c"]],
    ["a", "b", ["b", "a", "c", "d"]],
    ["b", "a", ["b", "a", "c", "d"]],
    ["a", "d", ["b", "c", "d", "a"]],
    ["d", "a", ["d", "a", "b", "c"]],
    ["x", "a", null],
    ["a", "x", null],
  ];
  for (const [dragged, target, expected] of cases) {
    assert.deepEqual(orderAfterDrop(order, dragged, target), expected, `${dragged} onto ${target}`);
  }
  assert.deepEqual(order, ["a", "b", "c", "d"], "the base order is not changed");
});

test("normalOrder: every non-pinned id of the whole list, in list order", () => {
  const memos = [
    { id: "p1", pinned: true },
    { id: "a", pinned: false },
    { id: "p2", pinned: true },
    { id: "b", pinned: false },
  ];
  assert.deepEqual(normalOrder(memos), ["a", "b"]);
  assert.deepEqual(normalOrder([]), []);
});
