import { launchBrowser, startServer } from "../tests/page/browser/harness.js";
const count = Number(process.argv[2] ?? 10000);
const action = process.argv[3] ?? "click";
function makeMemos(n) {
  const titles = ["회의", "장보기", "여행", "독서", "운동", "프로젝트", "주간", "계획", "아이디어", "일정"];
  const sentence = "오늘 오후 세 시에 팀 회의가 있습니다. 다음 주 월요일까지 보고서를 제출해야 합니다. ";
  const out = [];
  for (let i = 0; i < n; i++) {
    const content = sentence.repeat(4).slice(0, 100) + "\n" + sentence.repeat(4).slice(0, 99);
    const stamp = new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString().replace(/\.\d+Z$/, "Z");
    out.push({ id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`, title: `${titles[i % 10]} 메모 ${i + 1}`,
      content, color: "sky", completed: true, use_count: i % 7, pinned: i % 50 === 0, sort_order: i, created_at: stamp, updated_at: stamp });
  }
  return out;
}
const browser = await launchBrowser();
const server = await startServer();
server.seedFile(makeMemos(count));
const context = await browser.newContext({ viewport: { width: 1200, height: 860 }, locale: "ko-KR" });
await context.grantPermissions(["clipboard-read", "clipboard-write"]).catch(() => {});
const page = await context.newPage();
await page.goto(`${server.url}/`);
await page.waitForFunction((n) => document.querySelector(".status-bar > span")?.textContent === `전체 메모 ${n}개`, count, { timeout: 300000, polling: 50 });
await page.waitForTimeout(500);
const cdp = await context.newCDPSession(page);
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 50 });
await cdp.send("Profiler.start");
for (let i = 0; i < 5; i++) {
  if (action === "click") await page.mouse.click(130, 290);
  else { await page.click(".search-input, input[type=search]"); await page.keyboard.type("1"); await page.waitForTimeout(300); await page.keyboard.press("Backspace"); }
  await page.waitForTimeout(400);
}
const { profile } = await cdp.send("Profiler.stop");
const self = new Map();
const dt = profile.timeDeltas; const byId = new Map(profile.nodes.map((n) => [n.id, n]));
for (let i = 0; i < profile.samples.length; i++) {
  const n = byId.get(profile.samples[i]); const cf = n.callFrame;
  const key = `${cf.functionName || "(anon)"} ${cf.url.split("/").pop()}:${cf.lineNumber}`;
  self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
}
for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 22)) console.log(v.toFixed(1).padStart(8), k);
await browser.close(); server.stop?.();
process.exit(0);
