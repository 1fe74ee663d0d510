// Board page speed in headless Chromium against the development server:
// one full render of the board at 100, 1,000 and 10,000 memos, and one
// search keystroke at 1,000 and 10,000 memos. Prints a Markdown table for
// bench/README.md and writes the raw samples as JSON.
//
//   node bench/page_bench.mjs [--out FILE] [--samples N]
//   WENDLE_DEVSERVER=path/to/wendle-devserver (default build/wendle-devserver)
//
// Each sample runs inside the page: performance.now() before an input event
// is dispatched on the search field (whose handler stores the query and
// renders), then again once the frame that shows the result
// has been produced (a requestAnimationFrame callback, then a task queued
// from it, which runs after that frame's style, layout and paint). "script"
// is the synchronous part (the handler and render() itself), "to next frame"
// the whole time until the frame is done.
//
// Each render sample is paired with a sample of its floor: the same markup
// (the board as the render left it) assigned to the root in one innerHTML
// assignment, with no handlers and no focus, timed the same way. That is
// what the browser needs to parse, style, lay out and paint the cards at
// all, so render ÷ floor is the page's own share.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { launchBrowser, startServer } from "../tests/page/browser/harness.js";

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
}
const outFile = option("--out", "build/bench-results/page.json");
const samples = Number(option("--samples", 15));

// Deterministic realistic memos: Korean titles, 200-character contents with
// a line break, mixed colours, a few pinned.
function makeMemos(count) {
  let seed = 12345;
  const rand = () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed / 0x7fffffff;
  };
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const titleWords = ["회의", "장보기", "여행", "독서", "운동", "프로젝트", "주간", "계획", "아이디어", "메모", "일정", "연락처", "요리", "공부", "정리"];
  const sentences = [
    "오늘 오후 세 시에 팀 회의가 있습니다.",
    "우유와 달걀, 빵을 사야 합니다.",
    "다음 주 월요일까지 보고서를 제출해야 합니다.",
    "새로운 아이디어를 정리해서 공유하기로 했습니다.",
    "주말에는 가족과 함께 공원에 가려고 합니다.",
    "이 책의 세 번째 장을 다시 읽어 볼 것.",
    "서버 설정 파일을 백업하고 변경 내용을 기록합니다.",
    "운동은 아침 일곱 시에 삼십 분 동안 합니다.",
  ];
  const colors = ["amber", "gold", "sky", "emerald", "violet", "rose", "orange", "lime", "slate", "ink"];
  const base = Date.UTC(2026, 0, 1);
  const memos = [];
  for (let i = 0; i < count; i += 1) {
    let content = "";
    while (content.length < 200) content += (content.length === 0 ? "" : content.length > 90 && !content.includes("\n") ? "\n" : " ") + pick(sentences);
    content = content.slice(0, 200);
    const stamp = new Date(base + i * 60_000).toISOString();
    memos.push({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      title: `${pick(titleWords)} ${pick(titleWords)} ${i + 1}`,
      content,
      color: pick(colors),
      completed: true,
      use_count: Math.floor(rand() * 20),
      pinned: i % 50 === 0,
      sort_order: i,
      created_at: stamp,
      updated_at: stamp,
    });
  }
  return memos;
}

// Runs in the page: one input event on the search field with `value`,
// timed to the end of the handler and to the next frame.
async function timeInput(page, value) {
  return page.evaluate(
    (value) =>
      new Promise((resolve) => {
        const field = document.getElementById("memo-search");
        field.focus();
        field.value = value;
        const start = performance.now();
        field.dispatchEvent(new Event("input", { bubbles: true }));
        const script = performance.now() - start;
        requestAnimationFrame(() =>
          setTimeout(
            () =>
              resolve({
                script,
                frame: performance.now() - start,
                cards: document.querySelectorAll(".memo-card").length,
                summary: document.querySelector(".status-bar > span").textContent,
              }),
            0,
          ),
        );
      }),
    value,
  );
}

// Runs in the page: the floor of one render (see the top of this file).
async function timeFloor(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const root = document.getElementById("app");
        const html = root.innerHTML;
        // The page's own elements (and their handlers) go back afterwards.
        const live = [...root.childNodes];
        const start = performance.now();
        root.innerHTML = html;
        const script = performance.now() - start;
        requestAnimationFrame(() =>
          setTimeout(() => {
            const frame = performance.now() - start;
            const cards = document.querySelectorAll(".memo-card").length;
            root.replaceChildren(...live);
            resolve({ script, frame, cards });
          }, 0),
        );
      }),
  );
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), min: sorted[0], max: sorted.at(-1) };
}

async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
}

const browser = await launchBrowser();
const server = await startServer();
const results = { renders: [], keystrokes: [], samples };
try {
  for (const count of [100, 1_000, 10_000]) {
    server.seedFile(makeMemos(count));
    const context = await browser.newContext({ viewport: { width: 1200, height: 860 }, locale: "ko-KR" });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error));
    const opened = Date.now();
    await page.goto(`${server.url}/`);
    await page.waitForFunction((n) => document.querySelector(".status-bar > span")?.textContent === `전체 메모 ${n}개`, count, {
      timeout: 300_000,
      polling: 100,
    });
    const firstBoardMs = Date.now() - opened;
    await settle(page);
    const runs = [];
    const floors = [];
    // A query that matches nothing empties the board; clearing it again
    // draws the board from nothing: one full render.
    for (let i = 0; i < samples + 2; i += 1) {
      await timeInput(page, "일치하지 않는 검색어");
      await settle(page);
      const run = await timeInput(page, "");
      if (run.summary !== `전체 메모 ${count}개`) throw new Error(`expected ${count} memos, saw ${run.summary}`);
      await settle(page);
      const floor = await timeFloor(page);
      if (floor.cards !== run.cards) throw new Error(`floor: expected ${run.cards} cards, saw ${floor.cards}`);
      if (i >= 2) {
        runs.push(run);
        floors.push(floor);
      }
      await settle(page);
    }
    results.renders.push({
      memos: count,
      firstBoardMs,
      script: stats(runs.map((r) => r.script)),
      frame: stats(runs.map((r) => r.frame)),
      floorFrame: stats(floors.map((r) => r.frame)),
      drawn: runs[0]?.cards ?? 0,
    });

    if (count >= 1_000) {
      // Typing "회의" then deleting it, over and over: each step is one
      // keystroke, rendering what the filter leaves.
      const steps = ["회", "회의", "회", ""];
      const keys = [];
      for (let i = 0; i < samples * 2 + 4; i += 1) {
        const run = await timeInput(page, steps[i % steps.length]);
        if (i >= 4) keys.push(run);
        await settle(page);
      }
      results.keystrokes.push({
        memos: count,
        script: stats(keys.map((r) => r.script)),
        frame: stats(keys.map((r) => r.frame)),
        shown: stats(keys.map((r) => r.cards)),
      });
    }
    if (errors.length) throw errors[0];
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}

mkdirSync(path.dirname(outFile), { recursive: true });
writeFileSync(outFile, JSON.stringify(results, null, 2));

const ms = (v) => v.toFixed(1);
console.log("| measurement | memos | script median (ms) | to next frame median (ms) | to next frame p95 (ms) | markup floor median (ms) | render ÷ floor | target |");
console.log("|---|---:|---:|---:|---:|---:|---:|---|");
for (const r of results.renders) {
  const target = r.memos >= 1_000 ? "≤ 16 ms" : "";
  const ratio = (r.frame.median / r.floorFrame.median).toFixed(2);
  console.log(`| full render | ${r.memos.toLocaleString("en")} | ${ms(r.script.median)} | ${ms(r.frame.median)} | ${ms(r.frame.p95)} | ${ms(r.floorFrame.median)} | ${ratio} | ${target} |`);
}
for (const k of results.keystrokes) {
  console.log(`| search keystroke | ${k.memos.toLocaleString("en")} | ${ms(k.script.median)} | ${ms(k.frame.median)} | ${ms(k.frame.p95)} | | | ≤ 16 ms |`);
}
console.log(`\nOpening the page until the board shows its first cards (load_memos included): ${results.renders.map((r) => `${r.firstBoardMs} ms at ${r.memos.toLocaleString("en")}`).join(", ")}.`);
console.log(`Cards in the document after a full render: ${results.renders.map((r) => `${r.drawn} at ${r.memos.toLocaleString("en")}`).join(", ")}.`);
console.log(`${samples} samples each (after warm-up); keystrokes type "회의" and delete it again, showing ${results.keystrokes.map((k) => `${k.shown.min} to ${k.shown.max}`).join(" and ")} cards.`);
