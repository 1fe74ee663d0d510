// The remembered preferences (title size, window size) and the page's global
// keys, in Chromium against the development server and its stand-in window.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, startServer, withBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const fontKey = "wendle.memo-font-size";
const sizeKey = "wendle.window-size";
const indicator = (page) => page.locator(".font-size-indicator").textContent();
const titleSize = (page) => page.evaluate(() => document.documentElement.style.getPropertyValue("--memo-title-size"));
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

// A page whose local storage holds `entries` before the page script runs.
async function openWith(server, entries, devWindow) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 860 }, locale: "ko-KR" });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.addInitScript(
    ({ entries, devWindow }) => {
      if (devWindow) window.__WENDLE_DEV_WINDOW__ = devWindow;
      // First load only: a reload sees what the page itself stored since.
      if (sessionStorage.getItem("preset")) return;
      sessionStorage.setItem("preset", "1");
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    },
    { entries, devWindow },
  );
  await page.goto(`${server.url}/`);
  await page.waitForSelector(".status-bar");
  return { page, context, errors };
}

test("stored title sizes: 12 to 30 with fractions are used, anything else gives 18 and stays stored", async () => {
  const server = await startServer();
  try {
    const cases = [
      [null, "18"],
      ["11", "18"],
      ["31", "18"],
      ["", "18"],
      ["abc", "18"],
      ["12", "12"],
      ["30", "30"],
      ["20.5", "20.5"],
    ];
    for (const [value, shown] of cases) {
      const { page, context, errors } = await openWith(server, value === null ? {} : { [fontKey]: value });
      try {
        assert.equal(await indicator(page), `글자 ${shown}px`, `stored ${JSON.stringify(value)}`);
        assert.equal(await titleSize(page), `${shown}px`);
        assert.equal(await stored(page, fontKey), value, "reading never rewrites the entry");
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    }
  } finally {
    await server.stop();
  }
});

test("font size keys: Ctrl or Cmd with =, + and -, stored on every change, clamped at 12 and 30, even while typing", async () => {
  await withBoard(browser, { seed: (s) => s.addMemo("제목", "내용") }, async ({ page }) => {
    const steps = [
      ["Control+Equal", "19"],
      ["Meta+Equal", "20"],
      ["Control+Shift+Equal", "21"],
      ["Control+Minus", "20"],
      ["Meta+Minus", "19"],
    ];
    for (const [keys, size] of steps) {
      await page.keyboard.press(keys);
      assert.equal(await indicator(page), `글자 ${size}px`, keys);
      assert.equal(await stored(page, fontKey), size, keys);
    }
    const title = await page.locator(".memo-title").evaluate((e) => getComputedStyle(e).fontSize);
    assert.equal(title, "19px");

    await page.click("#memo-search");
    for (let i = 0; i < 14; i++) await page.keyboard.press("Control+Equal");
    assert.equal(await indicator(page), "글자 30px");
    await page.evaluate((k) => localStorage.removeItem(k), fontKey);
    await page.keyboard.press("Control+Equal");
    assert.equal(await indicator(page), "글자 30px");
    assert.equal(await stored(page, fontKey), "30", "a clamped change is stored too");
    assert.equal(await page.inputValue("#memo-search"), "", "the keys type nothing");

    for (let i = 0; i < 20; i++) await page.keyboard.press("Control+Minus");
    assert.equal(await indicator(page), "글자 12px");
    assert.equal(await stored(page, fontKey), "12");
    assert.equal(await titleSize(page), "12px");
  });
});

test("a fractional stored size steps by one and is stored as decimal text", async () => {
  const server = await startServer();
  const { page, context, errors } = await openWith(server, { [fontKey]: "20.5" });
  try {
    await page.keyboard.press("Control+Equal");
    assert.equal(await indicator(page), "글자 21.5px");
    assert.equal(await stored(page, fontKey), "21.5");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.stop();
  }
});

test("Ctrl+N opens a new memo even from the search field and over a draft; Escape does nothing", async () => {
  await withBoard(browser, { seed: (s) => s.addMemo("제목", "내용") }, async ({ page }) => {
    await page.click("#memo-search");
    await page.keyboard.type("abc");
    await page.keyboard.press("Control+n");
    assert.equal(await page.locator(".editor-modal h2").textContent(), "새 메모 작성");
    assert.equal(await page.inputValue("#memo-search"), "abc");
    await page.keyboard.type("초안");
    await page.keyboard.press("Meta+N");
    assert.equal(await page.inputValue("#memo-editor"), "", "the draft is replaced");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".editor-modal").count(), 1);
  });
});

test("window size: a stored size is set at start-up, small ones are ignored but kept, unreadable or refused ones removed", async () => {
  const server = await startServer();
  try {
    const cases = [
      // stored text, stand-in preset, expected size requests, entry afterwards
      ['{"width":1500,"height":1000}', undefined, [{ width: 1500, height: 1000 }], '{"width":1500,"height":1000}'],
      ['{"width":600,"height":1000}', undefined, [], '{"width":600,"height":1000}'],
      ['{"width":1500,"height":470}', undefined, [], '{"width":1500,"height":470}'],
      ["not json", undefined, [], null],
      ["null", undefined, [], null],
      ['{"width":"wide","height":1000}', undefined, [{ width: "wide", height: 1000 }], null],
      ['{"width":1500,"height":1000}', { refuseSetInnerSize: true }, [{ width: 1500, height: 1000 }], null],
    ];
    for (const [value, devWindow, requests, after] of cases) {
      const { page, context, errors } = await openWith(server, { [sizeKey]: value }, devWindow);
      try {
        const label = `stored ${value} ${JSON.stringify(devWindow ?? {})}`;
        assert.deepEqual(await page.evaluate(() => window.__wendleDevWindow.setInnerSizeCalls), requests, label);
        assert.equal(await stored(page, sizeKey), after, label);
        assert.deepEqual(errors, [], label);
      } finally {
        await context.close();
      }
    }
  } finally {
    await server.stop();
  }
});

test("window size: every resize event is stored at once, small sizes too, and the next start restores the last", async () => {
  const server = await startServer();
  try {
    const { page, context, errors } = await openWith(server, { [sizeKey]: '{"width":600,"height":400}' });
    try {
      assert.deepEqual(await page.evaluate(() => window.__wendleDevWindow.setInnerSizeCalls), []);
      const seen = await page.evaluate((key) => {
        const dev = window.__wendleDevWindow;
        const values = [];
        for (const [w, h] of [[1300, 900], [500, 300], [1400.5, 950]]) {
          dev.resize(w, h);
          values.push(localStorage.getItem(key));
        }
        return values;
      }, sizeKey);
      assert.deepEqual(seen, ['{"width":1300,"height":900}', '{"width":500,"height":300}', '{"width":1400.5,"height":950}']);

      await page.evaluate(() => window.__wendleDevWindow.resize(1280, 820));
      await page.reload();
      await page.waitForSelector(".status-bar");
      assert.deepEqual(await page.evaluate(() => window.__wendleDevWindow.setInnerSizeCalls), [{ width: 1280, height: 820 }]);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    await server.stop();
  }
});
