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
import { forgetCards, patchCards } from "./board.js";
import { renderBoard } from "./cards.js";
import { editorHeading, editorUseCount, fieldAccentStyle, renderEditor } from "./editorview.js";
import { messages } from "./messages.js";
import { applyFontSize } from "./preferences.js";
import { findMemo, page, state } from "./state.js";
import { summaryText, visibleMemos } from "./text.js";

// The filter runs again only when the list or the query changed.
let filtered = { memos: null, query: null, visible: [] };
function currentVisible() {
  if (filtered.memos !== state.memos || filtered.query !== state.searchQuery) {
    filtered = { memos: state.memos, query: state.searchQuery, visible: visibleMemos(state.memos, state.searchQuery) };
  }
  return filtered.visible;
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
  view = {
    root,
    shell,
    status: shell.querySelector(".status-bar"),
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

export function render() {
  renders += 1;
  applyFontSize();
  if (view === null || view.root !== page.appRoot || view.root.firstElementChild !== view.shell) mount(page.appRoot);
  const visible = currentVisible();
  patchStatusBar(summaryText(state.memos.length, visible.length));
  patchCards(view.grid, visible, state);
  patchBottomBar();
  patchEditor(findMemo(state.editingMemoId));
  focusEditorContent();
}
