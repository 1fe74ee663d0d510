// The board in headless Chromium against the real back end: document,
// cards, search, escaping, copying, card menus, focus across renders.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser, screenshotPath, startServer, withBoard as withFreshBoard } from "./harness.js";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A fresh server and page per test, torn down even when the test fails.
const withBoard = (options, body) => withFreshBoard(browser, options, body);

const summary = (page) => page.locator(".status-bar > span").textContent();
const flash = (page) => page.locator(".flash-message").textContent();
const cardTitles = (page) => page.locator(".memo-card .memo-title").allTextContents();

test("document: Korean page with one root, hashed module script and stylesheet from /assets/", async () => {
  await withBoard({}, async ({ page, server }) => {
    assert.equal(await page.getAttribute("html", "lang"), "ko");
    assert.equal(await page.title(), "Wendle");
    assert.equal(await page.locator("#app").count(), 1);
    const script = await page.getAttribute('script[type="module"]', "src");
    const style = await page.getAttribute('link[rel="stylesheet"]', "href");
    assert.match(script, /^\/assets\/index-[0-9a-f]{8}\.js$/);
    assert.match(style, /^\/assets\/index-[0-9a-f]{8}\.css$/);
    for (const [url, type] of [
      ["/", "text/html; charset=utf-8"],
      [script, "text/javascript; charset=utf-8"],
      [style, "text/css; charset=utf-8"],
    ]) {
      const response = await fetch(server.url + url);
      assert.equal(response.status, 200, url);
      assert.equal(response.headers.get("content-type"), type, url);
    }
    assert.equal((await fetch(`${server.url}/assets/missing.js`)).status, 404);
  });
});

test("a slow list: the board's markup is laid out out of sight meanwhile and gone before the first board", async () => {
  const server = await startServer();
  const context = await browser.newContext({ viewport: { width: 1200, height: 860 }, locale: "ko-KR" });
  try {
    await server.addMemo("회의", "내용 한 줄");
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error));
    await page.route("**/invoke/load_memos", async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 600));
      await route.continue();
    });
    // Every element the page adds beside the root, as it is added (with the
    // most ids and cards it ever holds), and what the document holds when
    // the first card is drawn.
    await page.addInitScript(() => {
      const seen = { added: [], atBoard: null };
      const holders = [];
      window.__besideRoot = seen;
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) {
            if (node.nodeType !== Node.ELEMENT_NODE || node.parentNode !== document.body || node.id === "app") continue;
            holders.push(node);
            seen.added.push({
              ariaHidden: node.getAttribute("aria-hidden"),
              visibility: getComputedStyle(node).visibility,
              right: node.getBoundingClientRect().right,
              ids: 0,
              cards: 0,
            });
          }
        }
        holders.forEach((holder, i) => {
          const entry = seen.added[i];
          entry.ids = Math.max(entry.ids, holder.querySelectorAll("[id]").length);
          entry.cards = Math.max(entry.cards, holder.querySelectorAll(".memo-card").length);
        });
        if (seen.atBoard === null && document.querySelector("#app .memo-card")) {
          seen.atBoard = {
            besideRoot: [...document.body.children].filter((el) => el.id !== "app" && el.tagName !== "SCRIPT").length,
            searchFields: document.querySelectorAll(".search-input").length,
            cards: document.querySelectorAll(".memo-card").length,
          };
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(`${server.url}/`);
    await page.waitForSelector("#app .memo-card");
    const seen = await page.evaluate(() => window.__besideRoot);
    assert.ok(seen.added.length >= 1, "the wait was used");
    for (const holder of seen.added) {
      assert.deepEqual(
        { ariaHidden: holder.ariaHidden, visibility: holder.visibility, offScreen: holder.right < 0, ids: holder.ids },
        { ariaHidden: "true", visibility: "hidden", offScreen: true, ids: 0 },
      );
      assert.ok(holder.cards > 0, "cards are laid out too");
    }
    assert.deepEqual(seen.atBoard, { besideRoot: 0, searchFields: 1, cards: 1 });
    assert.equal(await page.locator(".memo-card .memo-title").textContent(), "회의");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.stop();
  }
});

test("empty board: the empty text, an empty grid, no status message", async () => {
  await withBoard({}, async ({ page }) => {
    assert.equal(await summary(page), "메모가 없습니다. + 버튼으로 첫 메모를 만들어 보세요.");
    assert.equal(await page.locator(".memo-grid").count(), 1);
    assert.equal(await page.locator(".memo-card").count(), 0);
    assert.equal(await page.locator(".flash-message").count(), 0);
    assert.equal(await page.locator(".font-size-indicator").textContent(), "글자 18px");
    assert.equal(await page.locator('.bottom-controls [data-action="toggle-selection-mode"]').textContent(), "선택 모드");
    assert.equal(await page.getAttribute("#memo-search", "placeholder"), "제목 또는 내용 검색");
    assert.equal(await page.locator(".add-button").textContent(), "+ 새 메모");
  });
});

test("a failed start-up load shows its text beside the empty-board text", async () => {
  await withBoard({ server: { documents: false } }, async ({ page }) => {
    assert.match(await flash(page), /^메모 로드 실패: .+/);
    assert.equal(await summary(page), "메모가 없습니다. + 버튼으로 첫 메모를 만들어 보세요.");
  });
});

test("cards in board order with classes, colours, badge, previews and dates", async () => {
  const seed = async (server) => {
    server.seedFile([
      { id: "n1", title: "첫 메모", content: "\n\n  first  \nsecond\nthird", color: "sky", completed: true,
        use_count: 0, pinned: false, sort_order: 0, created_at: "2026-01-01T00:00:00Z", updated_at: "2026-03-04T05:06:00Z" },
      { id: "n2", title: "빈 내용", content: "\n \n", color: "gold", completed: true,
        use_count: 0, pinned: false, sort_order: 1, created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
      { id: "p1", title: "고정 메모", content: "pinned body", color: "sky", completed: true,
        use_count: 3, pinned: true, sort_order: 0, created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
      { id: "n3", title: "잉크", content: "x", color: "ink", completed: true,
        use_count: 0, pinned: false, sort_order: 2, created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" },
    ]);
  };
  await withBoard({ seed }, async ({ page }) => {
    const cards = await page.locator(".memo-card").evaluateAll((elements) =>
      elements.map((card) => {
        const style = getComputedStyle(card);
        return {
          id: card.dataset.id,
          className: card.className,
          draggable: card.getAttribute("draggable"),
          tooltip: card.getAttribute("title"),
          accent: style.getPropertyValue("--memo-accent").trim(),
          surface: style.getPropertyValue("--memo-surface").trim(),
          badge: card.querySelector(".memo-card__left-controls")?.textContent,
          title: card.querySelector("h3.memo-title").textContent,
          preview: [...card.querySelectorAll(".memo-preview p")].map((p) => `${p.className}|${p.textContent}`),
          date: card.querySelector(".memo-card__bottom span").textContent,
          strip: getComputedStyle(card.querySelector(".memo-card__accent")).backgroundColor,
          body: getComputedStyle(card.querySelector(".memo-card__body")).backgroundColor,
          stripFilter: getComputedStyle(card.querySelector(".memo-card__accent")).filter,
        };
      }),
    );
    assert.deepEqual(
      cards.map((c) => [c.id, c.className, c.draggable, c.tooltip, c.accent, c.surface, c.badge, c.title]),
      [
        ["p1", "memo-card is-pinned", "false", "고정 메모", "#0ea5e9", "#eff6ff", "고정", "고정 메모"],
        ["n1", "memo-card is-normal", "true", "첫 메모", "#0ea5e9", "#eff6ff", "", "첫 메모"],
        ["n2", "memo-card is-normal", "true", "빈 내용", "#eab308", "#fefce8", "", "빈 내용"],
        ["n3", "memo-card is-normal", "true", "잉크", "#1e293b", "#f1f5f9", "", "잉크"],
      ],
    );
    assert.deepEqual(cards[1].preview, ["memo-preview-line|first", "memo-preview-line|second"]);
    assert.deepEqual(cards[2].preview, ["memo-preview-line is-empty|내용 없음"]);
    for (const card of cards) assert.match(card.date, /^\d{1,2}월 \d{1,2}일 (오전|오후) \d{2}:\d{2}$/, card.id);
    // The strip and the body draw the card's own colours.
    assert.deepEqual(
      cards.map((c) => [c.id, c.strip, c.body]),
      [
        ["p1", "rgb(14, 165, 233)", "rgb(239, 246, 255)"],
        ["n1", "rgb(14, 165, 233)", "rgb(239, 246, 255)"],
        ["n2", "rgb(234, 179, 8)", "rgb(254, 252, 232)"],
        ["n3", "rgb(30, 41, 59)", "rgb(241, 245, 249)"],
      ],
    );
    // The same accent draws a darker, duller strip on a pinned card.
    assert.equal(cards[0].strip, cards[1].strip);
    assert.equal(cards[0].stripFilter, "saturate(0.75) brightness(0.8)");
    assert.equal(cards[1].stripFilter, "none");
    assert.equal(await summary(page), "전체 메모 4개");

    await page.screenshot({ path: screenshotPath("board.png") });
  });
});

test("titles and colours the back end repairs are still drawn by the page's own rules", async () => {
  // The back end never sends these (it derives blank titles and normalises
  // colours), so the reply is forged: the page must not depend on that.
  const memo = (id, title, color) => ({ id, title, content: "body", color, pinned: false, use_count: 0,
    updated_at: "2026-01-01T00:00:00Z" });
  await withBoard({}, async ({ page }) => {
    await page.route("**/invoke/load_memos", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: true, value: [
        memo("e", "", "sky"), memo("s", "   ", "purple"), memo("n", "ok", 7)] }) }));
    await page.reload();
    await page.waitForSelector(".memo-card");
    const cards = await page.locator(".memo-card").evaluateAll((els) => els.map((card) => [
      card.getAttribute("title"), card.querySelector(".memo-title").textContent,
      card.style.getPropertyValue("--memo-accent"), card.style.getPropertyValue("--memo-surface")]));
    assert.deepEqual(cards, [
      ["", "제목 없음", "#0ea5e9", "#eff6ff"],
      ["   ", "   ", "#f59e0b", "#fff7ed"],
      ["ok", "ok", "#f59e0b", "#fff7ed"],
    ]);
  });
});

test("search: counts the filtered cards, trims and ignores case, never clears the status message", async () => {
  const seed = async (server) => {
    for (let i = 1; i <= 10; i++) {
      const match = i % 4 === 0 || i === 1;
      await server.addMemo(`메모 ${i}`, match ? `about the report ${i}` : `nothing ${i}`);
    }
  };
  await withBoard({ seed }, async ({ page, server }) => {
    assert.equal(await summary(page), "전체 메모 10개");
    await page.locator(".memo-card").first().click();
    assert.equal(await flash(page), "메모 내용을 클립보드에 복사했습니다.");
    assert.equal((await server.clipboard()).text, "about the report 1");

    await page.fill("#memo-search", "  REPORT ");
    assert.equal(await summary(page), "전체 메모 3개");
    assert.deepEqual(await cardTitles(page), ["메모 1", "메모 4", "메모 8"]);
    assert.equal(await flash(page), "메모 내용을 클립보드에 복사했습니다.");
    await page.fill("#memo-search", "   ");
    assert.equal(await summary(page), "전체 메모 10개");
    await page.fill("#memo-search", "no such words");
    assert.equal(await summary(page), "전체 메모 0개");
    assert.equal(await page.locator(".memo-card").count(), 0);
  });
});

test("hostile memo and search text is shown literally and never runs", async () => {
  const title = `<img src=x onerror="window.__pwned=1"> & 'q' "dq"`;
  const content = `</script><script>window.__pwned=2</script>\n<b onmouseover=alert(1)>bold</b>`;
  const seed = async (server) => {
    await server.addMemo(title, content, "rose");
  };
  await withBoard({ seed }, async ({ page, errors }) => {
    const card = page.locator(".memo-card");
    assert.equal(await card.locator(".memo-title").textContent(), title);
    assert.equal(await card.getAttribute("title"), title);
    assert.deepEqual(await card.locator(".memo-preview-line").allTextContents(), content.split("\n"));
    assert.equal(await page.locator(".memo-card img, .memo-card b, .memo-card script").count(), 0);

    const query = `"><img src=x onerror="window.__pwned=3">`;
    await page.fill("#memo-search", query);
    assert.equal(await page.inputValue("#memo-search"), query);
    assert.equal(await page.locator("img").count(), 0);

    await page.fill("#memo-search", "");
    await card.click({ button: "right" });
    assert.equal(await page.inputValue("#memo-title"), title);
    assert.equal(await page.inputValue("#memo-editor"), content);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
  });
});

test("a click copies the content, not the title; a double click counts two uses; a failed copy keeps the cards", async () => {
  const seed = async (server) => {
    await server.addMemo("제목은 복사되지 않음", "  복사될 내용\n둘째 줄  ");
  };
  await withBoard({ seed }, async ({ page, server }) => {
    const card = page.locator(".memo-card");
    await card.locator(".memo-title").click();
    await page.waitForFunction(() => document.querySelector(".flash-message"));
    assert.deepEqual(await server.clipboard(), { text: "복사될 내용\n둘째 줄", writes: 1 });
    assert.equal(await flash(page), "메모 내용을 클립보드에 복사했습니다.");

    await page.locator(".memo-card").dblclick();
    await waitFor(async () => (await server.clipboard()).writes === 3);
    await waitFor(() => server.storedMemos()[0].use_count === 3);

    await server.failClipboard("no display");
    await page.locator(".memo-card").click();
    await page.waitForSelector(".flash-message:text-matches('^복사 실패')");
    assert.equal(await flash(page), "복사 실패: 클립보드 작업 중 오류가 발생했습니다: no display");
    assert.equal(await page.locator(".memo-card").count(), 1);
    assert.equal(server.storedMemos()[0].use_count, 3);
  });
});

test("card menu: opens on its card, moves to another, closes on a second click or outside, never copies", async () => {
  const seed = async (server) => {
    await server.addMemo("하나", "one", "violet");
    await server.addMemo("둘", "two", "lime");
  };
  await withBoard({ seed }, async ({ page, server }) => {
    const cards = page.locator(".memo-card");
    const openMenuCard = () => page.locator(".memo-menu").evaluateAll((menus) => menus.map((m) => (m.previousElementSibling?.dataset.id === m.dataset.id ? m.dataset.id : "not beside its card")));
    const [first, second] = await cards.evaluateAll((els) => els.map((e) => e.dataset.id));

    await cards.nth(0).locator(".menu-button").click();
    assert.deepEqual(await openMenuCard(), [first]);
    const menu = page.locator(".memo-menu");
    assert.equal(await menu.getAttribute("data-menu-root"), "true");
    assert.equal(await menu.locator('[data-action="toggle-pin"]').textContent(), "상단 고정");
    assert.equal(await menu.locator('[data-action="delete-one"]').textContent(), "삭제");
    assert.equal(await menu.locator('[data-action="delete-one"]').getAttribute("class"), "menu-item danger");
    const swatches = await menu.locator(".color-swatch").evaluateAll((els) =>
      els.map((e) => [e.dataset.color, e.dataset.id, e.title, e.className, e.style.getPropertyValue("--swatch-color")]),
    );
    assert.equal(swatches.length, 10);
    assert.deepEqual(swatches[4], ["violet", first, "바이올렛", "color-swatch is-active", "#8b5cf6"]);
    assert.equal(swatches.filter((s) => s[3].includes("is-active")).length, 1);

    await cards.nth(1).locator(".menu-button").click();
    assert.deepEqual(await openMenuCard(), [second]);
    await cards.nth(1).locator(".menu-button").click();
    assert.deepEqual(await openMenuCard(), []);

    await cards.nth(0).locator(".menu-button").click();
    assert.deepEqual(await openMenuCard(), [first]);
    await page.locator(".status-bar").click();
    assert.deepEqual(await openMenuCard(), []);
    assert.equal((await server.clipboard()).writes, 0, "menu clicks never copy");
    assert.equal(await page.locator(".flash-message").count(), 0);
  });
});

test("typing in the search field keeps focus and caret while a reply re-renders the board", async () => {
  const seed = async (server) => {
    await server.addMemo("느린 복사", "slow");
  };
  await withBoard({ seed }, async ({ page }) => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route("**/invoke/copy_memo_to_clipboard", async (route) => {
      await held;
      await route.continue();
    });
    await page.locator(".memo-card").click();
    await page.click("#memo-search");
    await page.keyboard.type("slxw");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Shift+ArrowLeft");
    release();
    await page.waitForSelector(".flash-message");
    const field = await page.evaluate(() => {
      const el = document.activeElement;
      return { id: el.id, value: el.value, start: el.selectionStart, end: el.selectionEnd };
    });
    assert.deepEqual(field, { id: "memo-search", value: "slxw", start: 2, end: 3 });
    await page.keyboard.type("o");
    assert.equal(await page.inputValue("#memo-search"), "slow");
    assert.equal(await summary(page), "전체 메모 1개");
  });
});

test("narrow window: one column of cards, the add button below the help text", async () => {
  const seed = async (server) => {
    for (const [t, c, color] of [["장보기", "우유\n달걀", "emerald"], ["회의", "3시 회의실", "violet"], ["주소", "서울시", "gold"]]) {
      await server.addMemo(t, c, color);
    }
  };
  await withBoard({ seed, page: { width: 700, height: 800 } }, async ({ page }) => {
    const lefts = await page.locator(".memo-card").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().left));
    assert.equal(new Set(lefts).size, 1);
    const help = await page.locator(".hero p").boundingBox();
    const button = await page.locator(".add-button").boundingBox();
    assert.ok(button.y >= help.y + help.height, "button sits below the help text");
    await page.screenshot({ path: screenshotPath("narrow.png") });

    await page.setViewportSize({ width: 1000, height: 800 });
    const wide = await page.locator(".memo-card").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().left));
    assert.equal(new Set(wide).size, 3);
  });
});

async function waitFor(condition, timeout = 5_000) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error("condition not met in time");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
