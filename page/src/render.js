// The render cycle: every change of view state ends in render(), the one
// place where the state becomes the document. Nothing imports this module
// but the wiring, and the entry for drawAroundScreen().
//
// render() patches the document in place: the header is drawn once, the
// status bar and the bottom bar's controls are redrawn only when their
// markup changes, the search field and the editor's fields are never
// replaced while the editor stays open (so focus, caret and an input
// method's composition survive), and the cards are keyed by memo id
// (board.js). pageMarkup() is the whole page drawn from scratch, the
// reference that the patched document must always equal.

import { renderBottomBar, renderBottomControls, renderHeader, renderStatusBar, renderStatusBarContent } from "./bars.js";
import { cardElement, forgetCards, keysOf, listKeysOf, patchCards, sameMemo } from "./board.js";
import { renderBoard, renderCardMenu } from "./cards.js";
import { colorPalette } from "./palette.js";
import { editorHeading, editorUseCount, fieldAccentStyle, renderEditor } from "./editorview.js";
import { messages } from "./messages.js";
import { applyFontSize } from "./preferences.js";
import { findMemo, page, state } from "./state.js";
import { summaryText, visibleMemos } from "./text.js";
import { measureWindow, planWindow, resetWindow, rowBounds, windowThreshold } from "./windowing.js";

// The filter runs again only when the list or the query changed. The whole
// list's keys are made once per list; while its ids are unique (as in any
// list the back end writes), a filtered run's keys are its ids.
let filtered = { memos: null, query: null, visible: [], keys: [] };
let listKeys = { memos: null, keys: [], unique: true };
function currentVisible() {
  if (filtered.memos !== state.memos || filtered.query !== state.searchQuery) {
    if (listKeys.memos !== state.memos) {
      // Most replies keep every id in its place (a copy, an edit): the keys
      // then stay as they were, and comparing ids is cheaper than making
      // keys for the whole list again.
      if (sameIds(listKeys.memos, state.memos)) {
        listKeys = { ...listKeys, memos: state.memos };
      } else {
        listKeys = { memos: state.memos, ...listKeysOf(state.memos) };
      }
    }
    const visible = visibleMemos(state.memos, state.searchQuery);
    let keys;
    if (visible === state.memos) keys = listKeys.keys;
    else if (listKeys.unique) keys = visible.map((memo) => String(memo.id));
    else keys = keysOf(visible);
    filtered = { memos: state.memos, query: state.searchQuery, visible, keys };
  }
  return filtered;
}

function sameIds(before, now) {
  if (before === null || before.length !== now.length) return false;
  for (let i = 0; i < now.length; i += 1) {
    if (before[i] !== now[i] && before[i].id !== now[i].id) return false;
  }
  return true;
}

// The whole page as markup, from the state alone.
export function pageMarkup() {
  const editingMemo = findMemo(state.editingMemoId);
  const visible = visibleMemos(state.memos, state.searchQuery);
  const summary = summaryText(state.memos.length, visible.length);
  return `<main class="shell">${renderHeader()}${renderStatusBar(summary, state.flashMessage)}${renderBoard(
    visible,
    state,
  )}${renderBottomBar(state.searchQuery, state.fontSize, state.selectedIds.size, state.selectionMode)}${
    state.editorOpen ? renderEditor(editingMemo, state.draftTitle, state.draftContent, state.draftColor) : ""
  }</main>`;
}

let view = null;

// Screen readers hear announcements from two regions beside the page: a
// polite one and an alert for failures. Each announcement is a new child:
// WebKitGTK says nothing when a region's text is replaced in place.
const liveRegions =
  `<div class="visually-hidden" id="memo-announcer" role="status" aria-live="polite"></div>` +
  `<div class="visually-hidden" id="memo-alert" role="alert"></div>`;

function mount(root) {
  root.innerHTML = `<main class="shell">${renderHeader()}${renderStatusBar("", "")}${renderBoard([], state)}${renderBottomBar(
    state.searchQuery,
    state.fontSize,
    state.selectedIds.size,
    state.selectionMode,
  )}</main>${liveRegions}`;
  const shell = root.firstElementChild;
  forgetCards();
  resetWindow();
  view = {
    root,
    shell,
    status: shell.querySelector(".status-bar"),
    board: shell.querySelector(".memo-board"),
    grid: shell.querySelector(".memo-grid"),
    search: shell.querySelector("#memo-search"),
    controls: shell.querySelector(".bottom-controls"),
    addButton: shell.querySelector(".add-button"),
    announcer: root.querySelector("#memo-announcer"),
    alert: root.querySelector("#memo-alert"),
    editor: null,
    menu: null, // { el, memo }
    shown: [], // keys of the cards drawn by the last render, in order
  };
}

const keptAnnouncements = 3;
function announce() {
  for (const { text, alert } of state.announcements) {
    const region = alert ? view.alert : view.announcer;
    const line = region.ownerDocument.createElement("p");
    line.textContent = text;
    region.append(line);
    while (region.childElementCount > keptAnnouncements) region.firstElementChild.remove();
  }
  state.announcements = [];
}

function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function setAttribute(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// A field's shown text is changed only when it differs, so a field that is
// being typed in (or composed in) is left alone.
function setFieldText(field, text) {
  if (field.value !== text) field.value = text;
}

// The bars are small: what they hold is compared as it stands in the
// document, so anything that changed them is put right too.
function patchStatusBar(summary) {
  const markup = renderStatusBarContent(summary, state.flashMessage);
  if (view.status.innerHTML !== markup) view.status.innerHTML = markup;
}

function patchBottomBar() {
  setFieldText(view.search, state.searchQuery);
  setAttribute(view.search, "value", state.searchQuery);
  const markup = renderBottomControls(state.fontSize, state.selectedIds.size, state.selectionMode);
  if (view.controls.innerHTML !== markup) view.controls.innerHTML = markup;
}

function patchEditor(editingMemo) {
  if (!state.editorOpen) {
    view.editor?.remove();
    view.editor = null;
    return;
  }
  if (view.editor === null) {
    view.shell.insertAdjacentHTML(
      "beforeend",
      renderEditor(editingMemo, state.draftTitle, state.draftContent, state.draftColor),
    );
    view.editor = view.shell.lastElementChild;
    return;
  }
  const editor = view.editor;
  setText(editor.querySelector(".editor-header h2"), editorHeading(editingMemo));
  setText(editor.querySelector(".editor-hint"), messages.editorHint + editorUseCount(editingMemo));
  const style = fieldAccentStyle(state.draftColor);
  const title = editor.querySelector("#memo-title");
  setFieldText(title, state.draftTitle);
  setAttribute(title, "value", state.draftTitle);
  setAttribute(title, "style", style);
  const content = editor.querySelector("#memo-editor");
  setFieldText(content, state.draftContent);
  if (content.defaultValue !== state.draftContent) content.defaultValue = state.draftContent;
  setAttribute(content, "style", style);
  const stop = Math.max(0, colorPalette.findIndex((entry) => entry.id === state.draftColor));
  editor.querySelectorAll(".color-swatch").forEach((swatch, i) => {
    const active = swatch.getAttribute("data-color") === state.draftColor;
    swatch.classList.toggle("is-active", active);
    setAttribute(swatch, "aria-checked", active ? "true" : "false");
    setAttribute(swatch, "tabindex", i === stop ? "0" : "-1");
  });
}

// While the editor is open every render gives its content field the focus,
// with the caret at the end when it comes from elsewhere; a focused search
// field keeps the focus instead.
function focusEditorContent() {
  const field = view.editor?.querySelector("#memo-editor");
  if (!field) return;
  const active = field.ownerDocument.activeElement;
  if (active === field || active === view.search) return;
  // A swatch picked by key keeps the focus on the palette.
  if (state.paletteKeyFocus) {
    view.editor.querySelector(".color-swatch.is-active")?.focus();
    return;
  }
  field.focus();
  const end = field.value.length;
  field.setSelectionRange(end, end);
}

let renders = 0;
export function renderCount() {
  return renders;
}

const narrowWindow = typeof matchMedia === "function" ? matchMedia("(max-width: 720px)") : null;

function setPadding(grid, top, bottom) {
  const paddingTop = top > 0 ? `${top}px` : "";
  const paddingBottom = bottom > 0 ? `${bottom}px` : "";
  if (grid.style.paddingTop !== paddingTop) grid.style.paddingTop = paddingTop;
  if (grid.style.paddingBottom !== paddingBottom) grid.style.paddingBottom = paddingBottom;
  if (grid.getAttribute("style") === "") grid.removeAttribute("style");
}

// The open card menu is drawn right after its card in the grid, out of the
// grid's flow, and placed against the card through two properties on the
// grid: inside the card it would be left out of WebKitGTK's accessibility
// tree with the rest of the option.
function detachMenu() {
  if (view.menu?.el.parentNode) view.menu.el.remove();
}

function placeMenu() {
  const card = state.openMenuId === null ? null : view.grid.querySelector(`.memo-card[data-id="${CSS.escape(String(state.openMenuId))}"]`);
  if (!card || card.hidden || card.hasAttribute("data-parked")) {
    view.menu = null;
    return;
  }
  const memo = findMemo(state.openMenuId);
  if (!memo) return;
  if (!view.menu || !sameMemo(view.menu.memo, memo) || view.menu.memo.color !== memo.color || view.menu.memo.pinned !== memo.pinned) {
    const template = view.grid.ownerDocument.createElement("template");
    template.innerHTML = renderCardMenu(memo);
    view.menu = { el: template.content.firstElementChild, memo };
  }
  card.after(view.menu.el);
  const body = card.querySelector(".memo-card__body");
  const top = card.offsetTop + (body ? body.offsetTop : 0) + 44;
  const right = view.grid.clientWidth - (card.offsetLeft + card.offsetWidth);
  view.grid.style.setProperty("--menu-top", `${top}px`);
  view.grid.style.setProperty("--menu-right", `${right}px`);
}

// The first board of a long list draws only the rows on screen: the rows
// around them (half of a first board's cards at 1,000 memos) would only add
// style and layout time to its frame. drawAroundScreen() adds them after it.
let screenOnly = true;

export function drawAroundScreen() {
  if (!screenOnly) return;
  screenOnly = false;
  renderBoardWindow();
}

// Up to a few hundred cards all stay in the document; beyond that only the
// rows near the viewport (windowing.js). A measurement that corrects an
// estimate plans the window again at once, before the frame is drawn.
function patchBoard({ visible, keys }, reveal = -1) {
  detachMenu();
  const stopKey = state.focusedId === null ? null : String(state.focusedId);
  if (visible.length <= windowThreshold) {
    resetWindow();
    setPadding(view.grid, 0, 0);
    patchCards(view.grid, visible, keys, state, 1, visible.length, stopKey);
    view.shown = keys;
    placeMenu();
    return;
  }
  for (let pass = 0; pass < 3; pass += 1) {
    if (reveal >= 0) scrollToRow(reveal);
    const plan = planWindow(view.board, view.grid, visible, keys, sameMemo, narrowWindow?.matches ?? false, screenOnly ? 0 : 1);
    view.shown = keys.slice(plan.start, plan.end);
    patchCards(view.grid, visible.slice(plan.start, plan.end), view.shown, state, plan.start + 1, visible.length, stopKey, keys);
    setPadding(view.grid, plan.top, plan.bottom);
    if (!measureWindow(view.grid, visible, keys, plan.start, plan.end, cardElement, sameMemo)) break;
  }
  placeMenu();
}

// Scrolls the windowed board just far enough to show the row of card
// `index`, as focusing a drawn card would.
function scrollToRow(index) {
  const bounds = rowBounds(index);
  if (!bounds) return;
  const gridTop = view.grid.offsetTop - view.board.offsetTop;
  const top = gridTop + bounds.top;
  const bottom = gridTop + bounds.bottom;
  if (top < view.board.scrollTop) view.board.scrollTop = top;
  else if (bottom > view.board.scrollTop + view.board.clientHeight) {
    view.board.scrollTop = Math.min(top, bottom - view.board.clientHeight);
  }
}

// The card a focus goes to when its memo left the board: the next card
// of the last render, else the previous one.
function neighbourOf(lostKey, previous) {
  const index = previous.indexOf(lostKey);
  if (index < 0) return null;
  for (let i = index + 1; i < previous.length; i += 1) {
    const el = cardElement(previous[i]);
    if (el?.isConnected && !el.hidden) return el;
  }
  for (let i = index - 1; i >= 0; i -= 1) {
    const el = cardElement(previous[i]);
    if (el?.isConnected && !el.hidden) return el;
  }
  return null;
}

// Puts the keyboard focus where the state says it is: on an item of the
// open card menu, or on the focused memo's card wherever it is drawn now.
// `moved`: a key asked for the focused memo's card, so it takes the focus
// from the search field too.
function placeFocus(previous, { preventScroll = false, moved = false } = {}) {
  const doc = view.root.ownerDocument;
  if (state.menuFocus >= 0 && view.menu?.el.isConnected) {
    const items = view.menu.el.querySelectorAll('[role^="menuitem"]');
    const item = items[Math.min(state.menuFocus, items.length - 1)];
    if (item && doc.activeElement !== item) item.focus({ preventScroll: true });
    return;
  }
  if (!state.boardFocused || state.editorOpen) return;
  const active = doc.activeElement;
  if (!moved && (active === view.search || (active instanceof Element && active.closest(".memo-menu")))) return;
  let card = state.focusedId === null ? null : cardElement(String(state.focusedId));
  if (card && (!card.isConnected || card.hidden)) card = null;
  if (!card && state.focusedId !== null) {
    card = neighbourOf(String(state.focusedId), previous);
    state.focusedId = card ? card.getAttribute("data-id") : null;
  }
  if (!card) {
    // Nothing left to focus on the board.
    state.boardFocused = false;
    view.search.focus();
    return;
  }
  if (active !== card) card.focus({ preventScroll: preventScroll || card.hasAttribute("data-parked") });
}

// What the board keys need of the layout: the cards the search leaves, the
// columns of the grid, and the rows that fit in the board's viewport.
export function boardGeometry() {
  const visible = currentVisible().visible;
  if (view === null) return { visible, columns: 1, pageRows: 1 };
  const style = getComputedStyle(view.grid);
  const columns = style.gridTemplateColumns.split(" ").filter((track) => parseFloat(track) > 0).length || 1;
  const gap = parseFloat(style.rowGap) || 0;
  const focused = state.focusedId === null ? null : cardElement(String(state.focusedId));
  const card = focused?.isConnected ? focused : view.grid.querySelector(".memo-card");
  const rowHeight = card ? card.offsetHeight : 0;
  const pageRows = rowHeight > 0 ? Math.max(1, Math.floor((view.board.clientHeight + gap) / (rowHeight + gap))) : 1;
  return { visible, columns, pageRows };
}

// Scrolling and resizing change only which cards are near the viewport.
export function renderBoardWindow() {
  if (view === null || view.root.firstElementChild !== view.shell) return;
  const previous = view.shown;
  patchBoard(currentVisible());
  // A card that comes back from its parking place lost the focus on the
  // way; it gets it back without scrolling the board the user is scrolling.
  placeFocus(previous, { preventScroll: true });
}

// The element the focus goes to when the editor closes.
function editorReturnTarget() {
  const card = state.editorReturnId === null ? null : cardElement(String(state.editorReturnId));
  return card?.isConnected && !card.hidden ? card : view.addButton;
}

export function render() {
  renders += 1;
  applyFontSize();
  if (view === null || view.root !== page.appRoot || view.root.firstElementChild !== view.shell) mount(page.appRoot);
  const previous = view.shown;
  const visible = currentVisible();
  const editorWasOpen = view.editor !== null;
  patchStatusBar(summaryText(state.memos.length, visible.visible.length));
  let reveal = -1;
  const moved = state.revealFocus;
  if (state.revealFocus && state.focusedId !== null) {
    reveal = visible.visible.findIndex((memo) => memo.id === state.focusedId);
  }
  state.revealFocus = false;
  patchBoard(visible, reveal);
  patchBottomBar();
  patchEditor(findMemo(state.editingMemoId));
  if (editorWasOpen && !state.editorOpen) {
    const target = editorReturnTarget();
    if (target.classList.contains("memo-card")) {
      state.focusedId = target.getAttribute("data-id");
      state.boardFocused = true;
    }
    target.focus();
  }
  focusEditorContent();
  placeFocus(previous, { moved });
  announce();
}
