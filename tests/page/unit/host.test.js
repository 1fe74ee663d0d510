// The page interface over both transports: the desktop bridge's promise
// bookkeeping and wire form, and the development server's invoke.
import assert from "node:assert/strict";
import { test } from "node:test";

import {
  createBridge,
  createDesktopHost,
  createDevInvoke,
  createDevWindow,
  createReplyReader,
} from "../../../page/src/host.js";

// A shell that answers by reply scripts (postMessage returns nothing).
function fakeShell() {
  const sent = [];
  const global = {};
  const handler = {
    postMessage: (text) => {
      sent.push(JSON.parse(text));
    },
  };
  const host = createDesktopHost(handler, global, "main", "s");
  return { sent, global, host, bridge: global.__wendleBridge };
}

test("bridge: one promise per request id, settled by its own reply in any order", async () => {
  const { sent, host, bridge } = fakeShell();
  const first = host.invoke("load_memos", {});
  const second = host.invoke("toggle_pin", { id: "a" });
  const third = host.invoke("save_memo");
  assert.deepEqual(sent, [
    { id: 1, cmd: "load_memos", args: {}, session: "s" },
    { id: 2, cmd: "toggle_pin", args: { id: "a" }, session: "s" },
    { id: 3, cmd: "save_memo", args: {}, session: "s" },
  ]);
  bridge.reply(2, false, "메모를 찾을 수 없습니다.");
  bridge.reply(3, true, ["three"]);
  bridge.reply(1, true, []);
  bridge.reply(1, false, "late duplicate");
  bridge.reply(99, true, "unknown id");
  assert.deepEqual(await first, []);
  await assert.rejects(second, (e) => e === "메모를 찾을 수 없습니다.");
  assert.deepEqual(await third, ["three"]);
});

test("bridge: a post that throws rejects at once and leaves nothing pending", async () => {
  const bridge = createBridge(() => {
    throw new Error("handler gone");
  });
  await assert.rejects(bridge.call("load_memos", {}), /handler gone/);
  assert.equal(bridge.pendingCount(), 0);
});

test("first render report: the desktop host sends report_first_render once asked, and ignores its answer", async () => {
  const { sent, host, bridge } = fakeShell();
  host.firstRendered();
  assert.deepEqual(sent, [{ id: 1, cmd: "report_first_render", args: {}, session: "s" }]);
  bridge.reply(1, false, "Command report_first_render not found");
  await new Promise((resolve) => setTimeout(resolve, 0));
});

test("desktop window: sizes in physical pixels, resize events after a granted subscription", async () => {
  const { sent, host, bridge } = fakeShell();
  const win = host.currentWindow();
  assert.equal(win.label, "main");
  assert.equal(host.currentWindow(), win, "one handle for the page's life");

  const sized = win.setInnerSize(1600, 1200);
  assert.deepEqual(sent.at(-1), {
    id: 1,
    cmd: "shell.window.set_inner_size",
    args: { label: "main", width: 1600, height: 1200 },
    session: "s",
  });
  bridge.reply(1, true, null);
  assert.equal(await sized, undefined);

  const seen = [];
  const subscribed = win.onResize((size) => seen.push(size));
  assert.deepEqual(sent.at(-1), { id: 2, cmd: "shell.window.listen_resize", args: { label: "main" }, session: "s" });
  bridge.reply(2, true, null);
  const unlisten = await subscribed;
  bridge.event("window-resized", { width: 800, height: 600, extra: 1 });
  bridge.event("other-event", { width: 1, height: 1 });
  unlisten();
  bridge.event("window-resized", { width: 900, height: 700 });
  assert.deepEqual(seen, [{ width: 800, height: 600 }]);
});

test("desktop window: a refused subscription rejects with the shell's text and delivers nothing", async () => {
  const { host, bridge } = fakeShell();
  const seen = [];
  const subscribed = host.currentWindow().onResize((size) => seen.push(size));
  bridge.reply(1, false, "Command shell.window.listen_resize not allowed by ACL");
  await assert.rejects(subscribed, (e) => e === "Command shell.window.listen_resize not allowed by ACL");
  bridge.event("window-resized", { width: 800, height: 600 });
  assert.deepEqual(seen, []);
});

// A shell that answers each message itself: postMessage returns a promise
// of the envelope. `answer(i, text)` settles the i-th message.
function answeringShell(fetchFn = undefined) {
  const sent = [];
  const handler = {
    postMessage(text) {
      let settle;
      const answered = new Promise((resolve, reject) => {
        settle = { resolve, reject };
      });
      sent.push({ message: JSON.parse(text), settle });
      return answered;
    },
  };
  const host = createDesktopHost(handler, fetchFn ? { fetch: fetchFn } : {}, "main", "page-1");
  const answer = (i, envelope) => sent[i].settle.resolve(JSON.stringify(envelope));
  return { sent, host, answer };
}

const memo = (id, uses = 0) => ({ id, title: `제목 ${id}`, content: "내용", use_count: uses });

test("answered messages: envelopes settle each call; lists come whole or as changes, always resolving whole", async () => {
  const { sent, host, answer } = answeringShell();
  const calls = [
    host.invoke("load_memos", {}),
    host.invoke("copy_memo_to_clipboard", { id: "b" }),
    host.invoke("toggle_pin", { id: "c" }),
    host.invoke("delete_memos", { ids: ["a"] }),
    host.invoke("manual_check_update", {}),
    host.invoke("save_memo", { payload: {} }),
  ];
  assert.deepEqual(
    sent.map((s) => [s.message.id, s.message.session]),
    [1, 2, 3, 4, 5, 6].map((id) => [id, "page-1"]),
  );
  answer(0, { ok: true, seq: 4, list: [memo("a"), memo("b"), memo("c")] });
  answer(1, { ok: true, seq: 5, base: 4, changed: [memo("b", 1)] });
  answer(2, { ok: true, seq: 6, base: 5, changed: [{ ...memo("c"), pinned: true }], order: ["c", "a", "b"] });
  answer(3, { ok: true, seq: 7, base: 6, changed: [], order: ["c", "b"] });
  answer(4, { ok: true, value: "최신 버전입니다." });
  answer(5, { ok: false, value: "메모 제목이 비어 있습니다." });
  const [loaded, copied, pinned, deleted, checked] = await Promise.all(calls.slice(0, 5));
  assert.deepEqual(loaded, [memo("a"), memo("b"), memo("c")]);
  assert.deepEqual(copied, [memo("a"), memo("b", 1), memo("c")]);
  assert.equal(copied[0], loaded[0], "an unchanged memo stays the same object");
  assert.deepEqual(pinned, [{ ...memo("c"), pinned: true }, memo("a"), memo("b", 1)]);
  assert.deepEqual(deleted, [{ ...memo("c"), pinned: true }, memo("b", 1)]);
  assert.equal(checked, "최신 버전입니다.");
  await assert.rejects(calls[5], (e) => e === "메모 제목이 비어 있습니다.");
  deleted.push("the page's own array");
  assert.equal(copied.length, 3, "each reply is its own array");
});

test("answered messages: a change whose base the page lacks asks for the last list whole", async () => {
  const { sent, host, answer } = answeringShell();
  const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
  const first = host.invoke("load_memos", {});
  answer(0, { ok: true, seq: 1, list: [memo("a")] });
  await first;
  const cases = [
    { ok: true, seq: 3, base: 2, changed: [memo("a", 1)] }, // a list it never got
    { ok: true, seq: 2, base: 1, changed: [memo("z")] }, // changes a memo it does not know
    { ok: true, seq: 2, base: 1, changed: [], order: ["a", "y"] }, // orders one it does not know
  ];
  for (const envelope of cases) {
    const call = host.invoke("copy_memo_to_clipboard", { id: "a" });
    answer(sent.length - 1, envelope);
    await tick();
    assert.equal(sent.at(-1).message.cmd, "bridge.resend_list", JSON.stringify(envelope));
    answer(sent.length - 1, { ok: true, seq: 9, list: [memo("a", 2), memo("b")] });
    assert.deepEqual(await call, [memo("a", 2), memo("b")]);
    const next = host.invoke("copy_memo_to_clipboard", { id: "b" });
    answer(sent.length - 1, { ok: true, seq: 10, base: 9, changed: [memo("b", 1)] });
    assert.deepEqual(await next, [memo("a", 2), memo("b", 1)], "the resent list is the new base");
    // Back to the first state for the next case.
    const reset = host.invoke("load_memos", {});
    answer(sent.length - 1, { ok: true, seq: 1, list: [memo("a")] });
    await reset;
  }
  // The shell had nothing to resend, or the web view refused the message.
  const lost = host.invoke("toggle_pin", { id: "a" });
  answer(sent.length - 1, { ok: true, seq: 5, base: 4, changed: [] });
  await tick();
  answer(sent.length - 1, { ok: true, value: null });
  await assert.rejects(lost, /lost the memo list/);
  const refused = host.invoke("load_memos", {});
  sent.at(-1).settle.reject(new Error("no handler"));
  await assert.rejects(refused, /no handler/);
});

// A scheme that serves parcels by path; each fetch waits until the test
// lets `serve(path, status, body)` answer it.
function parcelScheme() {
  const fetched = [];
  const waiting = new Map();
  const fetchFn = (path, init) => {
    fetched.push({ path, init });
    return new Promise((resolve) => waiting.set(path, resolve));
  };
  const serve = (path, status, body) =>
    waiting.get(path)({ ok: status === 200, status, text: async () => (typeof body === "string" ? body : JSON.stringify(body)) });
  return { fetched, fetchFn, serve };
}

test("parcels: a large answer is fetched and opened in its turn; later answers wait for it", async () => {
  const scheme = parcelScheme();
  const { sent, host, answer } = answeringShell(scheme.fetchFn);
  const settled = [];
  const track = (name, promise) => promise.then((value) => settled.push([name, value]));
  const calls = [
    track("load", host.invoke("load_memos", {})),
    track("copy", host.invoke("copy_memo_to_clipboard", { id: "a" })),
    track("check", host.invokeWithNotice("manual_check_update", {})),
  ];
  answer(0, { parcel: "/reply/aa" });
  answer(1, { ok: true, seq: 2, base: 1, changed: [memo("a", 1)] });
  answer(2, { parcel: "/reply/bb" });
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(scheme.fetched, [
    { path: "/reply/aa", init: { cache: "no-store" } },
    { path: "/reply/bb", init: { cache: "no-store" } },
  ]);
  assert.deepEqual(settled, [], "the change waits for the list it changes");
  // The later parcel arrives first; it still settles last.
  scheme.serve("/reply/bb", 200, { ok: true, value: "최신 버전입니다.", notice: "알림" });
  scheme.serve("/reply/aa", 200, { ok: true, seq: 1, list: [memo("a"), memo("b")] });
  await Promise.all(calls);
  assert.deepEqual(settled, [
    ["load", [memo("a"), memo("b")]],
    ["copy", [memo("a", 1), memo("b")]],
    ["check", { value: "최신 버전입니다.", notice: "알림" }],
  ]);
  assert.equal(sent.length, 3, "no resend was needed");
});

test("parcels: an answer waits only for answers given before it, not for calls sent before it", async () => {
  const scheme = parcelScheme();
  const { host, answer } = answeringShell(scheme.fetchFn);
  const settled = [];
  const check = host.invokeWithNotice("manual_check_update", {}).then(() => settled.push("check"));
  const load = host.invoke("load_memos", {}).then(() => settled.push("load"));
  // The update check answers late; the list sent after it comes first.
  answer(1, { parcel: "/reply/list" });
  await new Promise((resolve) => setTimeout(resolve, 0));
  scheme.serve("/reply/list", 200, { ok: true, seq: 1, list: [memo("a")] });
  await load;
  assert.deepEqual(settled, ["load"], "the list did not wait for the unanswered check");
  answer(0, { ok: true, value: null });
  await check;
  assert.deepEqual(settled, ["load", "check"]);
});

test("parcels: a parcel that cannot be had rejects its own call only", async () => {
  const scheme = parcelScheme();
  const { host, answer } = answeringShell(scheme.fetchFn);
  const gone = host.invoke("load_memos", {});
  const broken = host.invoke("load_memos", {});
  const next = host.invoke("load_memos", {});
  answer(0, { parcel: "/reply/taken" });
  answer(1, { parcel: "/reply/cut" });
  answer(2, { ok: true, seq: 3, list: [memo("c")] });
  await new Promise((resolve) => setTimeout(resolve, 0));
  scheme.serve("/reply/taken", 404, "Not Found");
  scheme.serve("/reply/cut", 200, '{"ok":true,"seq":');
  await assert.rejects(gone, /HTTP 404/);
  await assert.rejects(broken, SyntaxError);
  assert.deepEqual(await next, [memo("c")]);

  // A host without fetch cannot open a parcel.
  const bare = answeringShell();
  const call = bare.host.invoke("load_memos", {});
  bare.answer(0, { parcel: "/reply/aa" });
  await assert.rejects(call, /cannot be fetched/);
});

test("reply reader: a value or rejection leaves the kept list alone", () => {
  const reader = createReplyReader();
  assert.deepEqual(reader.open('{"ok":true,"seq":1,"list":[{"id":"a"}]}'), { ok: true, value: [{ id: "a" }] });
  assert.deepEqual(reader.open('{"ok":false,"value":"실패"}'), { ok: false, value: "실패" });
  assert.deepEqual(reader.open('{"ok":true,"value":null}'), { ok: true, value: null });
  assert.deepEqual(reader.open('{"ok":true,"seq":2,"base":1,"changed":[{"id":"a","n":1}]}'), {
    ok: true,
    value: [{ id: "a", n: 1 }],
  });
  assert.throws(() => reader.open("not json"));
});

test("reply reader: each change lands on its own memo after changes, reorders and whole lists", () => {
  const reader = createReplyReader();
  const open = (envelope) => reader.open(JSON.stringify(envelope)).value.map((m) => `${m.id}${m.n ?? ""}`).join(" ");
  assert.equal(open({ ok: true, seq: 1, list: [{ id: "a" }, { id: "b" }, { id: "c" }] }), "a b c");
  const steps = [
    [{ changed: [{ id: "c", n: 1 }] }, "a b c1"],
    [{ changed: [{ id: "a", n: 1 }, { id: "c", n: 2 }] }, "a1 b c2"],
    [{ changed: [], order: ["c", "a", "b"] }, "c2 a1 b"],
    [{ changed: [{ id: "b", n: 1 }] }, "c2 a1 b1"],
    [{ changed: [{ id: "d" }], order: ["d", "b", "c"] }, "d b1 c2"],
    [{ changed: [{ id: "c", n: 3 }] }, "d b1 c3"],
  ];
  let seq = 1;
  for (const [change, expected] of steps) {
    assert.equal(open({ ok: true, seq: seq + 1, base: seq, ...change }), expected, JSON.stringify(change));
    seq += 1;
  }
  assert.equal(open({ ok: true, seq: 20, list: [{ id: "b" }, { id: "a" }] }), "b a");
  assert.equal(open({ ok: true, seq: 21, base: 20, changed: [{ id: "a", n: 5 }] }), "b a5");
  assert.equal(reader.open(JSON.stringify({ ok: true, seq: 22, base: 21, changed: [{ id: "c" }] })), null, "c was dropped");
});

test("store notices: carried beside the value by both hosts, absent when the reply has none", async () => {
  const reader = createReplyReader();
  const notice = "다른 기기의 변경과 합쳐 저장했습니다.";
  assert.deepEqual(reader.open(`{"ok":true,"seq":1,"list":[{"id":"a"}],"notice":"${notice}"}`), {
    ok: true,
    value: [{ id: "a" }],
    notice,
  });
  assert.deepEqual(reader.open(`{"ok":true,"seq":2,"base":1,"changed":[{"id":"a","n":1}],"notice":"${notice}"}`), {
    ok: true,
    value: [{ id: "a", n: 1 }],
    notice,
  });

  const bodies = [`{"ok":true,"value":[],"notice":"${notice}"}`, '{"ok":true,"value":[]}'];
  const invoke = createDevInvoke(async () => ({ status: 200, json: async () => JSON.parse(bodies.shift()) }));
  assert.deepEqual(await invoke.withNotice("save_memo", {}), { value: [], notice });
  assert.deepEqual(await invoke.withNotice("save_memo", {}), { value: [], notice: undefined });

  const posted = [];
  const bridge = createBridge((text) => posted.push(JSON.parse(text)));
  const call = bridge.callWithNotice("load_memos", {});
  bridge.reply(posted[0].id, true, [], notice);
  assert.deepEqual(await call, { value: [], notice });
});

test("dev invoke: POST /invoke/NAME with the JSON args; ok resolves, not ok rejects with the value", async () => {
  const requests = [];
  const answers = [
    { status: 200, body: '{"ok":true,"value":[{"id":"a"}]}' },
    { status: 200, body: '{"ok":false,"error":"메모 제목이 비어 있습니다."}' },
    { status: 404, body: "not found" },
    { status: 200, body: '{"something":"else"}' },
  ];
  const fetchFn = async (url, init) => {
    requests.push({ url, method: init.method, body: init.body });
    const { status, body } = answers.shift();
    return { status, json: async () => JSON.parse(body) };
  };
  const invoke = createDevInvoke(fetchFn);
  assert.deepEqual(await invoke("load_memos", {}), [{ id: "a" }]);
  await assert.rejects(invoke("save_memo", { payload: { id: null } }), (e) => e === "메모 제목이 비어 있습니다.");
  await assert.rejects(invoke("nope", undefined), (e) => e instanceof Error && e.message === "HTTP 404");
  await assert.rejects(invoke("odd", {}), Error);
  assert.deepEqual(requests, [
    { url: "/invoke/load_memos", method: "POST", body: "{}" },
    { url: "/invoke/save_memo", method: "POST", body: '{"payload":{"id":null}}' },
    { url: "/invoke/nope", method: "POST", body: "{}" },
    { url: "/invoke/odd", method: "POST", body: "{}" },
  ]);
});

test("dev invoke: numbers each call SESSION/N and settles them in send order whatever order replies arrive in", async () => {
  const requests = [];
  const fetchFn = (url, init) => {
    let answer;
    const replied = new Promise((resolve) => {
      answer = (status, body) => resolve({ status, json: async () => JSON.parse(body) });
    });
    requests.push({ url, headers: init.headers, answer });
    return replied;
  };
  const invoke = createDevInvoke(fetchFn, "page1");
  const settled = [];
  const calls = ["a", "b", "c", "d"].map((id) =>
    invoke("toggle_pin", { id }).then(
      (value) => settled.push(["ok", value]),
      (error) => settled.push(["error", error]),
    ),
  );
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(
    requests.map((r) => r.headers["X-Wendle-Seq"]),
    ["page1/1", "page1/2", "page1/3", "page1/4"],
    "every call is sent without waiting for a reply, numbered from 1",
  );
  requests[3].answer(200, '{"ok":true,"value":["d"]}');
  requests[1].answer(200, '{"ok":false,"error":"메모를 찾을 수 없습니다."}');
  await new Promise((resolve) => setTimeout(resolve, 5));
  assert.deepEqual(settled, [], "nothing settles before the first reply");
  requests[0].answer(200, '{"ok":true,"value":["a"]}');
  requests[2].answer(500, "not json");
  await Promise.all(calls);
  assert.equal(settled.length, 4);
  assert.deepEqual(settled.slice(0, 2), [
    ["ok", ["a"]],
    ["error", "메모를 찾을 수 없습니다."],
  ]);
  assert.ok(settled[2][0] === "error" && settled[2][1] instanceof Error && settled[2][1].message === "HTTP 500");
  assert.deepEqual(settled[3], ["ok", ["d"]]);

  const other = createDevInvoke(fetchFn);
  other("load_memos", {});
  await new Promise((resolve) => setTimeout(resolve, 0));
  const token = requests.at(-1).headers["X-Wendle-Seq"];
  assert.match(token, /^[0-9a-f]{16}\/1$/, "a fresh page load gets its own session token");
  assert.notEqual(token.split("/")[0], "page1");
});

test("dev invoke: at most maxInFlight requests reach the browser; the rest follow in send order as replies come", async () => {
  const requests = [];
  const fetchFn = (url, init) =>
    new Promise((resolve) => {
      requests.push({ seq: init.headers["X-Wendle-Seq"], answer: () => resolve({ status: 200, json: async () => ({ ok: true, value: [] }) }) });
    });
  const invoke = createDevInvoke(fetchFn, "s", 2);
  const calls = Array.from({ length: 5 }, () => invoke("load_memos", {}));
  const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
  await tick();
  assert.deepEqual(requests.map((r) => r.seq), ["s/1", "s/2"]);
  requests[1].answer();
  await tick();
  assert.deepEqual(requests.map((r) => r.seq), ["s/1", "s/2", "s/3"]);
  requests[0].answer();
  requests[2].answer();
  await tick();
  assert.deepEqual(requests.map((r) => r.seq), ["s/1", "s/2", "s/3", "s/4", "s/5"]);
  requests[3].answer();
  requests[4].answer();
  assert.equal((await Promise.all(calls)).length, 5);
});

test("dev window: records size requests, refuses what the shell refuses, fires resizes", async () => {
  const { control, handle } = createDevWindow({ innerSize: { width: 1000 } });
  assert.deepEqual(control.innerSize, { width: 1000, height: 860 });
  await handle.setInnerSize(1300, 900);
  await assert.rejects(handle.setInnerSize("wide", 900));
  await assert.rejects(handle.setInnerSize(undefined, undefined));
  assert.deepEqual(control.innerSize, { width: 1300, height: 900 });
  assert.equal(control.setInnerSizeCalls.length, 3);

  const seen = [];
  await handle.onResize((size) => seen.push(size));
  control.resize(700, 500);
  assert.deepEqual(seen, [{ width: 700, height: 500 }]);

  control.refuseListen = true;
  await assert.rejects(handle.onResize(() => {}));
});

test("desktop typing route: the focus on a card is told to the shell, a refusal is let go, key-ahead events reach the page", async () => {
  const { sent, host, bridge } = fakeShell();
  host.routeTyping(true);
  assert.deepEqual(sent.at(-1), { id: 1, cmd: "shell.window.route_typing", args: { label: "main", on: true }, session: "s" });
  bridge.reply(1, false, "Command shell.window.route_typing not allowed by ACL");
  const keys = [];
  const unlisten = host.onKeyAhead((key) => keys.push(key));
  bridge.event("key-ahead", { key: "g" });
  unlisten();
  bridge.event("key-ahead", { key: "h" });
  assert.deepEqual(keys, ["g"]);
  // The refusal above settles without an unhandled rejection.
  await new Promise((resolve) => setTimeout(resolve, 0));
});
