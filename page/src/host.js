// The page interface: the only way the board reaches its host.
//
//   invoke(name, args) -> Promise   run a command; resolves with its JSON
//                                   value, rejects with its error value
//   invokeWithNotice(name, args)    the same, resolving with {value, notice}:
//                                   notice is the store's own status text
//                                   (another writer's changes merged, say)
//                                   or undefined
//   onMemosChanged(callback)        callback() when the memo file changed
//                                   under the board; the page reloads it
//   routeTyping(onCard)             tells the host whether the focus is on
//                                   a card, where a character key sends the
//                                   focus to the search field
//   onKeyAhead(callback)            callback(character) before the host
//                                   hands on a character key it held while
//                                   the focus was on a card (the desktop
//                                   shell on Linux); the page may move the
//                                   focus first
//   currentWindow() -> handle       the page's own window, with
//     handle.label                  "main"
//     handle.setInnerSize(w, h)     -> Promise, physical pixels
//     handle.onResize(callback)     -> Promise of an unsubscribe function;
//                                   callback({width, height}) in physical
//                                   pixels on every resize
//
// Two hosts provide the transport (page/HOST.md is the full contract):
// - the desktop shell registers the script message handler "wendle"; the page
//   posts {id, cmd, args, session} as JSON text. Where the web view lets the
//   shell answer a message itself, postMessage returns a promise of the
//   reply's envelope (UTF-8 JSON, parsed once here; a large one is fetched
//   from the page's own scheme, named by a small one); otherwise the shell
//   answers by calling window.__wendleBridge.reply(id, ok, value). Resize
//   events come as window.__wendleBridge.event("window-resized", {width, height});
//   A change of the memo file by another writer comes as the event
//   "memos-changed" (payload {}).
// - otherwise (a browser on the development server) commands go to
//   POST /invoke/NAME and the window is a stand-in that tests drive through
//   window.__wendleDevWindow.
// The board code never asks which one it has.

const handlerName = "wendle";
const defaultLabel = "main";
const resendListCommand = "bridge.resend_list";

// Opens the shell's reply envelopes. A memo list may come as its change
// from the list before it; this keeps the last list, so every reply still
// resolves with a whole list, in order. Unchanged memos stay the same
// objects from one list to the next, so the page must not modify them.
export function createReplyReader() {
  let seq = 0;
  let list = null;
  // Each id's place in `list`. A change that keeps the order keeps every
  // id in its place, so the table serves the next change too; at 10,000
  // memos building it anew for every reply cost a few milliseconds.
  let places = null;

  function keep(nextSeq, nextList, samePlaces) {
    seq = nextSeq;
    list = nextList;
    if (!samePlaces) places = null;
    return nextList.slice();
  }

  function placeOf() {
    if (!places) places = new Map(list.map((memo, i) => [memo.id, i]));
    return places;
  }

  // {ok, value} for a settled call, or null when the envelope is a change
  // from a list this page does not hold.
  function open(text) {
    const envelope = JSON.parse(text);
    if (envelope === null || typeof envelope !== "object") throw new Error("bridge reply is not an object");
    // A store notice rides along as one more member of a resolved envelope.
    const settled = (value) => (typeof envelope.notice === "string" ? { ok: true, value, notice: envelope.notice } : { ok: true, value });
    if (!envelope.ok) return { ok: false, value: envelope.value };
    if (Array.isArray(envelope.list)) return settled(keep(envelope.seq, envelope.list, false));
    if (!("base" in envelope)) return settled(envelope.value);
    if (list === null || envelope.base !== seq) return null;
    const changed = new Map(envelope.changed.map((memo) => [memo.id, memo]));
    const before = placeOf();
    if (Array.isArray(envelope.order)) {
      const next = new Array(envelope.order.length);
      for (let i = 0; i < next.length; i += 1) {
        const id = envelope.order[i];
        const place = before.get(id);
        const memo = changed.get(id) ?? (place === undefined ? undefined : list[place]);
        if (memo === undefined) return null;
        next[i] = memo;
      }
      return settled(keep(envelope.seq, next, false));
    }
    const next = list.slice();
    for (const [id, memo] of changed) {
      const place = before.get(id);
      if (place === undefined) return null;
      next[place] = memo;
    }
    return settled(keep(envelope.seq, next, true));
  }

  return { open };
}

// A large answer comes as {"parcel": PATH}, a response of the page's own
// scheme that the shell serves once: the envelope is its body. The shell
// writes that member first and alone, so a glance at the beginning tells.
const parcelStart = '{"parcel":';

export function createParcelReader(fetchFn) {
  return async function envelopeText(text) {
    if (typeof text !== "string" || !text.startsWith(parcelStart)) return text;
    const { parcel } = JSON.parse(text);
    if (typeof parcel !== "string" || !fetchFn) throw new Error("bridge reply parcel cannot be fetched");
    const response = await fetchFn(parcel, { cache: "no-store" });
    if (!response.ok) throw new Error(`bridge reply parcel: HTTP ${response.status}`);
    return response.text();
  };
}

// The portable half of the desktop bridge. `post` sends one string; when it
// returns a promise, that promise is the message's answer (an envelope, or
// a parcel's name that `fetchFn` fetches), otherwise the answer comes later
// through reply(). One pending promise per request id either way; events
// are dispatched by the shell.
export function createBridge(post, session = newSessionToken(), fetchFn = undefined) {
  const pending = new Map();
  const listeners = new Map();
  const reader = createReplyReader();
  const envelopeText = createParcelReader(fetchFn);
  let nextId = 1;
  // Answers are opened one after another in the order the shell gave them,
  // so that each change finds its base: a small answer that comes while an
  // earlier parcel is still being fetched waits for it. An answer joins the
  // queue when it comes, not when its call was sent: a command that answers
  // late (an update check) holds up no other.
  let opening = Promise.resolve();

  function send(cmd, args) {
    const id = nextId++;
    return { id, answer: post(JSON.stringify({ id, cmd, args: args ?? {}, session })) };
  }

  function settle(entry, opened) {
    if (opened.ok) entry.resolve({ value: opened.value, notice: opened.notice });
    else entry.reject(opened.value);
  }

  // `answered(opened)` gets the opened envelope; a failure to fetch, parse
  // or settle rejects the call, and the next answer is opened all the same.
  function receive(answer, entry, answered) {
    Promise.resolve(answer).then((given) => {
      const text = envelopeText(given);
      text.catch(() => undefined); // reported below, in its turn
      opening = opening
        .then(() => text)
        .then((envelope) => answered(reader.open(envelope)))
        .catch(entry.reject);
    }, entry.reject);
  }

  // The page lacked a change's base (it never should): the shell sends the
  // last list whole, which is this reply's list or a later one.
  function resend(entry) {
    receive(send(resendListCommand, {}).answer, entry, (opened) => {
      if (opened === null || !Array.isArray(opened.value)) throw new Error("bridge lost the memo list");
      settle(entry, opened);
    });
  }

  function callWithNotice(cmd, args) {
    return new Promise((resolve, reject) => {
      const entry = { resolve, reject };
      let sent;
      try {
        sent = send(cmd, args);
      } catch (error) {
        reject(error);
        return;
      }
      if (sent.answer && typeof sent.answer.then === "function") {
        receive(sent.answer, entry, (opened) => {
          if (opened === null) resend(entry);
          else settle(entry, opened);
        });
      } else {
        pending.set(sent.id, entry);
      }
    });
  }

  function call(cmd, args) {
    return callWithNotice(cmd, args).then((settled) => settled.value);
  }

  // A reply for an unknown or already settled id is dropped: each request
  // settles exactly once.
  function reply(id, ok, value, notice) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) entry.resolve({ value, notice: typeof notice === "string" ? notice : undefined });
    else entry.reject(value);
  }

  function event(name, payload) {
    for (const callback of [...(listeners.get(name) ?? [])]) {
      try {
        callback(payload);
      } catch (error) {
        // One failing listener must not keep the event from the others.
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  function listen(name, callback) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(callback);
    return () => listeners.get(name)?.delete(callback);
  }

  return { call, callWithNotice, reply, event, listen, pendingCount: () => pending.size };
}

export function createDesktopHost(messageHandler, global, label = defaultLabel, session = undefined) {
  const fetchFn = typeof global.fetch === "function" ? global.fetch.bind(global) : undefined;
  const bridge = createBridge((text) => messageHandler.postMessage(text), session, fetchFn);
  global.__wendleBridge = Object.freeze({ reply: bridge.reply, event: bridge.event });
  const handle = Object.freeze({
    label,
    setInnerSize(width, height) {
      return bridge.call("shell.window.set_inner_size", { label, width, height }).then(() => undefined);
    },
    async onResize(callback) {
      const unlisten = bridge.listen("window-resized", (size) => callback({ width: size.width, height: size.height }));
      try {
        await bridge.call("shell.window.listen_resize", { label });
      } catch (error) {
        unlisten();
        throw error;
      }
      return unlisten;
    },
  });
  // The desktop start-up benchmark times the launch to the first board
  // frame; the shell answers this call and prints only when asked to.
  const firstRendered = () => bridge.call("report_first_render", {}).catch(() => undefined);
  return {
    invoke: bridge.call,
    invokeWithNotice: bridge.callWithNotice,
    onMemosChanged: (callback) => bridge.listen("memos-changed", () => callback()),
    // Nothing to do when it fails: the key then reaches the page unheld,
    // as in a browser.
    routeTyping: (on) => {
      bridge.call("shell.window.route_typing", { label, on }).catch(() => undefined);
    },
    onKeyAhead: (callback) => bridge.listen("key-ahead", (payload) => callback(payload?.key ?? "")),
    currentWindow: () => handle,
    firstRendered,
  };
}

// Commands through the development server. Transport failures reject with an
// Error; the back end's own rejections with its value, as on the desktop.
//
// The browser spreads the calls over several connections, so each carries
// "X-Wendle-Seq: SESSION/N" (SESSION fixed for this page load, N = 1, 2,
// 3, ...) and the server runs them in the order they were sent, as the
// desktop bridge does. Replies may still come back over the connections in
// another order; each call settles only after the one sent before it, so the
// reply that settles last is the one for the last command, as on the desktop.
//
// At most `maxInFlight` requests are handed to the browser at once, the rest
// wait here in send order: a browser fails every request of a page that has
// thousands outstanding (seen in Chromium at 10,000).
export function createDevInvoke(fetchFn, session = newSessionToken(), maxInFlight = 6) {
  let sent = 0;
  let previous = Promise.resolve();
  let inFlight = 0;
  const waiting = [];
  let waitingHead = 0;

  function acquire() {
    if (inFlight < maxInFlight) {
      inFlight += 1;
      return Promise.resolve();
    }
    return new Promise((resolve) => waiting.push(resolve));
  }

  function release() {
    if (waitingHead < waiting.length) {
      const next = waiting[waitingHead];
      waiting[waitingHead] = undefined;
      waitingHead += 1;
      if (waitingHead === waiting.length) {
        waiting.length = 0;
        waitingHead = 0;
      }
      next();
    } else {
      inFlight -= 1;
    }
  }

  async function send(name, args, seq) {
    await acquire();
    try {
      return await request(name, args, seq);
    } finally {
      release();
    }
  }

  async function request(name, args, seq) {
    const response = await fetchFn(`/invoke/${encodeURIComponent(name)}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Wendle-Seq": `${session}/${seq}` },
      body: JSON.stringify(args ?? {}),
    });
    let body;
    try {
      body = await response.json();
    } catch {
      throw new Error(`HTTP ${response.status}`);
    }
    if (body !== null && typeof body === "object") {
      if (body.ok === true) return { value: body.value, notice: typeof body.notice === "string" ? body.notice : undefined };
      if (body.ok === false) throw body.error;
    }
    throw new Error(`HTTP ${response.status}`);
  }

  function invokeWithNotice(name, args) {
    sent += 1;
    const outcome = send(name, args, sent);
    // Its failure is reported through `settled`, possibly after it happened.
    outcome.catch(() => undefined);
    const settled = previous.then(
      () => outcome,
      () => outcome,
    );
    previous = settled.catch(() => undefined);
    return settled;
  }

  const invoke = (name, args) => invokeWithNotice(name, args).then((settled) => settled.value);
  invoke.withNotice = invokeWithNotice;
  return invoke;
}

function newSessionToken() {
  const bytes = new Uint8Array(8);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// A window without a shell, for the browser: it remembers what the page asked
// of it and lets a test fire resize events. It refuses sizes the way the
// shell does, so start-up behaves alike in both hosts.
export function createDevWindow(preset = {}) {
  const subscribers = new Set();
  const memoWatchers = new Set();
  const control = {
    innerSize: { width: 1200, height: 860, ...(preset.innerSize ?? {}) },
    setInnerSizeCalls: [],
    refuseSetInnerSize: Boolean(preset.refuseSetInnerSize),
    refuseListen: Boolean(preset.refuseListen),
    resize(width, height) {
      control.innerSize = { width, height };
      for (const callback of [...subscribers]) callback({ width, height });
    },
    // What the desktop shell sends when the memo file changed under the board.
    memosChanged() {
      for (const callback of [...memoWatchers]) callback();
    },
  };
  const handle = Object.freeze({
    label: defaultLabel,
    async setInnerSize(width, height) {
      control.setInnerSizeCalls.push({ width, height });
      if (control.refuseSetInnerSize) throw "setInnerSize refused";
      if (![width, height].every((v) => typeof v === "number" && Number.isFinite(v) && v > 0)) {
        throw "invalid window size";
      }
      control.innerSize = { width, height };
    },
    async onResize(callback) {
      if (control.refuseListen) throw "resize events refused";
      subscribers.add(callback);
      return () => subscribers.delete(callback);
    },
  });
  const onMemosChanged = (callback) => {
    memoWatchers.add(callback);
    return () => memoWatchers.delete(callback);
  };
  return { control, handle, onMemosChanged };
}

export function detectHost(global) {
  const messageHandler = global.webkit?.messageHandlers?.[handlerName];
  if (messageHandler) {
    return createDesktopHost(messageHandler, global, global.__WENDLE_WINDOW_LABEL__ ?? defaultLabel);
  }
  const devWindow = createDevWindow(global.__WENDLE_DEV_WINDOW__ ?? {});
  global.__wendleDevWindow = devWindow.control;
  const invoke = createDevInvoke(global.fetch.bind(global));
  return {
    invoke,
    invokeWithNotice: invoke.withNotice,
    onMemosChanged: devWindow.onMemosChanged,
    currentWindow: () => devWindow.handle,
    firstRendered: () => undefined,
  };
}

let activeHost = null;

function host() {
  activeHost ??= detectHost(globalThis);
  return activeHost;
}

export function invoke(name, args = {}) {
  return host().invoke(name, args);
}

export function invokeWithNotice(name, args = {}) {
  return host().invokeWithNotice(name, args);
}

// Returns a function that stops the calls.
export function onMemosChanged(callback) {
  return host().onMemosChanged(callback);
}

// Hosts without these (a browser) leave keys alone: nothing to route.
export function routeTyping(onCard) {
  host().routeTyping?.(onCard);
}

export function onKeyAhead(callback) {
  return host().onKeyAhead?.(callback) ?? (() => undefined);
}

export function currentWindow() {
  return host().currentWindow();
}

// Called once the first board has been drawn and painted.
export function reportFirstRender() {
  host().firstRendered?.();
}
