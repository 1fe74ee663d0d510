// The windowed board against a full rebuild: seeded random actions on a
// board long enough that only the cards near the viewport are drawn, with
// scrolling among them; the drawn cards must be the same run of cards as in
// the full rebuild, and everything else the same as a whole.
import { after, before, test } from "node:test";

import { launchBrowser } from "./harness.js";
import { randomActions } from "./random_actions.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test("random actions on a windowed board, scrolling among them", { timeout: 540_000 }, () =>
  randomActions(browser, { memos: 450, steps: Number(process.env.WENDLE_EQUIVALENCE_STEPS ?? 250) / 2, seed: 7 }));
