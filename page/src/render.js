// The render cycle: every change of view state ends in render(), the one
// place where the state becomes the document. Nothing imports this module
// but the wiring.
//
// render() patches the document in place: the header is drawn once, the
// status bar and the bottom bar's controls are redrawn only when their
// markup changes, the search field and the editor's fields are never
// replaced while the editor stays open (so focus, caret and an input
// method's composition survive), and the cards are keyed by memo id
// (board.js). pageMarkup() is the whole page drawn from scratch, the
// reference that the patched document must always equal.

import { renderBottomBar, renderBottomControls, renderHeader, renderStatusBar, renderStatusBarContent } from "./bars.js";
import { cardElement, forgetCards, keysOf, patchCards, sameMemo } from "./board.js";
import { renderBoard } from "./cards.js";
import { editorHeading, editorUseCount, fieldAccentStyle, renderEditor } from "./editorview.js";
import { messages } from "./messages.js";
import { applyFontSize } from "./preferences.js";
import { findMemo, page, state } from "./state.js";
import { summaryText, visibleMemos } from "./text.js";
import { measureWindow, planWindow, resetWindow, windowThreshold } from "./windowing.js";

// The filter runs again only when the list or the query changed. The whole
// list's keys are made once per list; while its ids are unique (as in any
// list the back end writes), a filtered run's keys are its ids.
let filtered = { memos: null, query: null, visible: [], keys: [] };
let listKeys = { memos: null, keys: [], unique: true };
function currentVisible() {
  if (filtered.memos !== state.memos || filtered.query !== state.searchQuery) {
    if (listKeys.memos !== state.memos) {
      const keys = keysOf(state.memos);
      listKeys = { memos: state.memos, keys, unique: !keys.some((key) => key.includes("\u0000")) };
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

function mount(root) {
  root.innerHTML = `<main class="shell">${renderHeader()}${renderStatusBar("", "")}${renderBoard([], state)}${renderBottomBar(
    state.searchQuery,
    state.fontSize,
    state.selectedIds.size,
    state.selectionMode,
  )}</main>`;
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
    editor: null,
  };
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
  for (const swatch of editor.querySelectorAll(".color-swatch")) {
    swatch.classList.toggle("is-active", swatch.getAttribute("data-color") === state.draftColor);
  }
}

// While the editor is open every render gives its content field the focus,
// with the caret at the end when it comes from elsewhere; a focused search
// field keeps the focus instead.
function focusEditorContent() {
  const field = view.editor?.querySelector("#memo-editor");
  if (!field) return;
  const active = field.ownerDocument.activeElement;
  if (active === field || active === view.search) return;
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

// Up to a few hundred cards all stay in the document; beyond that only the
// rows near the viewport (windowing.js). A measurement that corrects an
// estimate plans the window again at once, before the frame is drawn.
function patchBoard({ visible, keys }) {
  if (visible.length <= windowThreshold) {
    resetWindow();
    setPadding(view.grid, 0, 0);
    patchCards(view.grid, visible, keys, state);
    return;
  }
  for (let pass = 0; pass < 3; pass += 1) {
    const plan = planWindow(view.board, view.grid, visible, keys, sameMemo, narrowWindow?.matches ?? false);
    patchCards(view.grid, visible.slice(plan.start, plan.end), keys.slice(plan.start, plan.end), state);
    setPadding(view.grid, plan.top, plan.bottom);
    if (!measureWindow(view.grid, visible, keys, plan.start, plan.end, cardElement, sameMemo)) break;
  }
}

// Scrolling and resizing change only which cards are near the viewport.
export function renderBoardWindow() {
  if (view === null || view.root.firstElementChild !== view.shell) return;
  patchBoard(currentVisible());
}

export function render() {
  renders += 1;
  applyFontSize();
  if (view === null || view.root !== page.appRoot || view.root.firstElementChild !== view.shell) mount(page.appRoot);
  const visible = currentVisible();
  patchStatusBar(summaryText(state.memos.length, visible.visible.length));
  patchBoard(visible);
  patchBottomBar();
  patchEditor(findMemo(state.editingMemoId));
  focusEditorContent();
}
