// Load: 10,000 commands sent by the page's own development transport as fast
// as the page can send them, none awaited before the next is sent, mixing
// save_memo, toggle_pin and copy_memo_to_clipboard on a small board. Every
// call must be answered, the replies must settle in send order, each reply
// must be the list after exactly the commands sent up to it, and the file
// left behind must equal the last reply.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { launchBrowser, openBoard, startServer } from "../page/browser/harness.js";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const hostSource = readFileSync(path.join(repo, "page/src/host.js"), "utf8");
const COMMANDS = Number(process.env.WENDLE_LOAD_COMMANDS ?? 10_000);

let browser;
let server;

before(async () => {
  browser = await launchBrowser();
  server = await startServer();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The command for step i: a fixed mix over the board's memos.
function plan(ids, count) {
  const steps = [];
  for (let i = 0; i < count; i += 1) {
    const id = ids[(i * 7 + (i >> 3)) % ids.length];
    const kind = i % 5;
    if (kind === 0 || kind === 3) steps.push({ name: "save_memo", id, content: `부하 ${i + 1}\n둘째 줄` });
    else if (kind === 1) steps.push({ name: "toggle_pin", id });
    else steps.push({ name: "copy_memo_to_clipboard", id });
  }
  return steps;
}

// What every reply must show: the board's fields after steps 1..i, by id.
function digest(list) {
  return list
    .map((m) => `${m.id}|${m.pinned}|${m.use_count}|${m.title}|${m.content}|${m.color}`)
    .sort()
    .join("\n");
}

test("10,000 unawaited commands from the page are all answered in send order; the file equals the last reply", async () => {
  const titles = ["장보기 목록", "회의 메모", "여행 준비", "읽을 책", "운동 기록", "주간 계획"];
  const colors = ["amber", "sky", "rose", "lime", "violet", "ink"];
  const seeded = [];
  for (const [i, title] of titles.entries()) seeded.push(await server.addMemo(title, `처음 내용 ${i}`, colors[i]));
  const ids = seeded.map((m) => m.id);
  const steps = plan(ids, COMMANDS);

  // The expected list after each step, kept as digests.
  const model = new Map(seeded.map((m) => [m.id, { ...m }]));
  const expected = steps.map((step) => {
    const memo = model.get(step.id);
    if (step.name === "save_memo") memo.content = step.content;
    else if (step.name === "toggle_pin") memo.pinned = !memo.pinned;
    else memo.use_count += 1;
    return digest([...model.values()]);
  });

  const { page, context, errors } = await openBoard(browser, server);
  // The page's transport module, served beside the board so that the calls
  // go through the same code and the same fetch as the board's own.
  await page.route("**/__load/host.js", (route) =>
    route.fulfill({ status: 200, contentType: "text/javascript", body: hostSource }),
  );

  const started = Date.now();
  const result = await page.evaluate(
    async ({ steps, seeded }) => {
      const { createDevInvoke } = await import("/__load/host.js");
      const invoke = createDevInvoke(window.fetch.bind(window));
      const byId = new Map(seeded.map((m) => [m.id, m]));
      const settleOrder = [];
      const replies = new Array(steps.length);
      const failures = [];
      const calls = steps.map((step, i) => {
        const memo = byId.get(step.id);
        const args =
          step.name === "save_memo"
            ? { payload: { id: step.id, title: memo.title, content: step.content, color: memo.color } }
            : { id: step.id };
        return invoke(step.name, args).then(
          (list) => {
            settleOrder.push(i);
            replies[i] = list
              .map((m) => `${m.id}|${m.pinned}|${m.use_count}|${m.title}|${m.content}|${m.color}`)
              .sort()
              .join("\n");
          },
          (error) => {
            settleOrder.push(i);
            failures.push({ i, error: String(error?.message ?? error) });
          },
        );
      });
      await Promise.all(calls);
      return { settleOrder, replies, failures };
    },
    { steps, seeded },
  );
  const seconds = (Date.now() - started) / 1000;

  assert.deepEqual(result.failures, [], "every command succeeds");
  assert.equal(result.settleOrder.length, COMMANDS, "every command is answered");
  const outOfOrder = result.settleOrder.findIndex((value, index) => value !== index);
  assert.equal(outOfOrder, -1, `replies settle in send order (first break at ${outOfOrder})`);
  const wrong = result.replies.findIndex((reply, i) => reply !== expected[i]);
  assert.equal(wrong, -1, `reply ${wrong + 1} is the list after exactly ${wrong + 1} commands`);

  const stored = server.storedMemos();
  assert.equal(digest(stored), result.replies.at(-1), "the file equals the last reply");
  const clipboard = await server.clipboard();
  assert.equal(clipboard.writes, steps.filter((s) => s.name === "copy_memo_to_clipboard").length);
  assert.deepEqual(errors, []);
  console.log(`# ${COMMANDS} commands answered in ${seconds.toFixed(1)} s`);
  await context.close();
});
