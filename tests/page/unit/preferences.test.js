// The stored preferences: reading the font size, restoring and saving the
// window size against a stand-in window and storage.
import assert from "node:assert/strict";
import { test } from "node:test";

import { createDevWindow } from "../../../page/src/host.js";
import { readFontSize, restoreWindowSize, watchWindowSize } from "../../../page/src/preferences.js";

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
    map,
  };
}

test("readFontSize: stored sizes from 12 to 30 are used, anything else gives 18", () => {
  const cases = [
    [undefined, 18],
    ["", 18],
    ["11", 18],
    ["31", 18],
    ["big", 18],
    ["Infinity", 18],
    ["12", 12],
    ["30", 30],
    ["20.5", 20.5],
  ];
  for (const [stored, expected] of cases) {
    const storage = memoryStorage(stored === undefined ? {} : { "wendle.memo-font-size": stored });
    assert.equal(readFontSize(storage), expected, `stored ${JSON.stringify(stored)}`);
  }
});

test("restoreWindowSize: applies a readable size, ignores a small one, drops an unreadable or refused one", async () => {
  const cases = [
    // stored text, expected setInnerSize calls, entry kept afterwards
    [undefined, [], false],
    ["", [], true],
    ['{"width":1600,"height":1000}', [{ width: 1600, height: 1000 }], true],
    ['{"width":600,"height":1000}', [], true],
    ['{"width":1600,"height":479}', [], true],
    ["not json", [], false],
    ["null", [], false],
    ['{"width":"wide","height":"tall"}', [{ width: "wide", height: "tall" }], false],
    ["{}", [{ width: undefined, height: undefined }], false],
  ];
  for (const [stored, calls, kept] of cases) {
    const storage = memoryStorage(stored === undefined ? {} : { "wendle.window-size": stored });
    const { control, handle } = createDevWindow();
    await restoreWindowSize(handle, storage);
    assert.deepEqual(control.setInnerSizeCalls, calls, `stored ${stored}`);
    assert.equal(storage.map.has("wendle.window-size"), kept, `kept ${stored}`);
  }
});

test("restoreWindowSize: a size the window refuses is dropped", async () => {
  const storage = memoryStorage({ "wendle.window-size": '{"width":1600,"height":1000}' });
  const { handle } = createDevWindow({ refuseSetInnerSize: true });
  await restoreWindowSize(handle, storage);
  assert.equal(storage.getItem("wendle.window-size"), null);
});

test("watchWindowSize: every resize event is stored, small ones too", async () => {
  const storage = memoryStorage();
  const { control, handle } = createDevWindow();
  await watchWindowSize(handle, storage);
  control.resize(1700, 1100);
  assert.equal(storage.getItem("wendle.window-size"), '{"width":1700,"height":1100}');
  control.resize(300, 200);
  assert.equal(storage.getItem("wendle.window-size"), '{"width":300,"height":200}');
});
