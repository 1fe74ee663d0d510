// The render cycle: every change of view state ends in render(), the one
// place where the state becomes the document. Nothing imports this module
// but the wiring.

import { renderBottomBar, renderHeader, renderStatusBar } from "./bars.js";
import { renderBoard } from "./cards.js";
import { renderEditor } from "./editorview.js";
import { applyFontSize } from "./preferences.js";
import { findMemo, page, state } from "./state.js";
import { summaryText, visibleMemos } from "./text.js";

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

function captureSearchFocus() {
  const field = document.getElementById("memo-search");
  if (field && document.activeElement === field) {
    return { active: true, start: field.selectionStart, end: field.selectionEnd };
  }
  return { active: false, start: null, end: null };
}

function restoreSearchFocus(focus) {
  if (!focus.active) return;
  const field = document.getElementById("memo-search");
  if (!field) return;
  // The field keeps its place in the bottom bar, so nothing needs scrolling
  // into view; without that, focusing does not force a layout of the new
  // board before the frame lays it out anyway.
  field.focus({ preventScroll: true });
  if (focus.start !== null && focus.end !== null) field.setSelectionRange(focus.start, focus.end);
}

// Where the content field's caret stood before a render, so that a reply
// arriving while the user types there does not move it.
function captureEditorCaret() {
  const field = document.getElementById("memo-editor");
  if (!field || document.activeElement !== field) return null;
  return { start: field.selectionStart, end: field.selectionEnd };
}

// While the editor is open every render gives its content field the focus;
// a focused search field wins over it (restored afterwards).
function focusEditorContent(caret) {
  const field = document.getElementById("memo-editor");
  if (!field) return;
  field.focus();
  const end = field.value.length;
  field.setSelectionRange(caret?.start ?? end, caret?.end ?? end);
}

export function render() {
  const searchFocus = captureSearchFocus();
  const editorCaret = captureEditorCaret();
  applyFontSize();
  page.appRoot.innerHTML = pageMarkup();
  if (state.editorOpen) focusEditorContent(editorCaret);
  restoreSearchFocus(searchFocus);
}
