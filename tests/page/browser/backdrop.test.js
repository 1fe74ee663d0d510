// The backdrop's linear layer at window shapes other than the look test's:
// the 135-degree gradient from the top left corner to the bottom right one,
// with no corner left to the page's base colour. Headless Chromium checks
// the geometry; the desktop look test checks WebKit's pixels at one size.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, withBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const STOPS = [
  [0, [0xff, 0xf7, 0xed]],
  [0.52, [0xef, 0xf6, 0xff]],
  [1, [0xfe, 0xf3, 0xc7]],
];

// The gradient's colour at a pixel's centre: at 135 degrees it depends on
// x + y alone, at (x + y) / (width + height) of its length.
function expected(x, y, width, height) {
  const t = (x + 0.5 + y + 0.5) / (width + height);
  const i = t < STOPS[1][0] ? 0 : 1;
  const [[t0, a], [t1, b]] = [STOPS[i], STOPS[i + 1]];
  const f = (t - t0) / (t1 - t0);
  return a.map((v, c) => v + (b[c] - v) * f);
}

// Every 8th pixel of a screenshot in both directions, and the last row and
// column, read back through a canvas.
async function samples(page, png) {
  return page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const at = [];
    const xs = [...Array(Math.ceil(bitmap.width / 8)).keys()].map((i) => i * 8).concat(bitmap.width - 1);
    const ys = [...Array(Math.ceil(bitmap.height / 8)).keys()].map((i) => i * 8).concat(bitmap.height - 1);
    for (const y of ys)
      for (const x of xs) {
        const o = (y * bitmap.width + x) * 4;
        at.push([x, y, data[o], data[o + 1], data[o + 2]]);
      }
    return at;
  }, png.toString("base64"));
}

test("linear layer: the 135-degree gradient over the whole window at every shape, corners included", async () => {
  await withBoard(browser, {}, async ({ page }) => {
    // Only the layer: the board and the glows (drawn by the header) hidden.
    await page.addStyleTag({ content: ".shell > * { visibility: hidden !important; }" });
    for (const [width, height] of [
      [1200, 860],
      [700, 1000],
      [1600, 560],
      [420, 800],
      [360, 1400],
      [2400, 400],
    ]) {
      await page.setViewportSize({ width, height });
      const points = await samples(page, await page.screenshot());
      let worst = { off: 0 };
      for (const [x, y, ...rgb] of points) {
        const want = expected(x, y, width, height);
        const off = Math.max(...rgb.map((v, c) => Math.abs(v - want[c])));
        if (off > worst.off) worst = { off, x, y, rgb, want: want.map(Math.round) };
      }
      assert.ok(worst.off <= 2, `${width}x${height}: ${JSON.stringify(worst)}`);
    }
  });
});
