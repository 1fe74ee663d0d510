// The render cycle: every change of view state ends in render(), which
// rebuilds the whole page from the state and attaches fresh handlers.

import { renderBottomBar, renderHeader, renderStatusBar } from "./bars.js";
import { copyMemo, renderBoard } from "./cards.js";
import { bindCardDrag, bindGridDrag } from "./drag.js";
import { bindEditorHandlers, captureEditorCaret, openMemoEditor, openNewMemo, renderEditor } from "./editor.js";
import { bindMenuHandlers } from "./menu.js";
import { applyFontSize } from "./preferences.js";
import { bindLongPress, bindSelectionBar, toggleCardSelection } from "./selection.js";
import { findMemo, page, state } from "./state.js";
import { summaryText, visibleMemos } from "./text.js";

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
  field.focus();
  if (focus.start !== null && focus.end !== null) field.setSelectionRange(focus.start, focus.end);
}

export function render() {
  const searchFocus = captureSearchFocus();
  const editorCaret = captureEditorCaret();
  applyFontSize();
  const editingMemo = findMemo(state.editingMemoId);
  const visible = visibleMemos(state.memos, state.searchQuery);
  const summary = summaryText(state.memos.length, visible.length);
  page.appRoot.innerHTML = `<main class="shell">${renderHeader()}${renderStatusBar(summary, state.flashMessage)}${renderBoard(
    visible,
  )}${renderBottomBar(state.searchQuery, state.fontSize, state.selectedIds.size, state.selectionMode)}${
    state.editorOpen ? renderEditor(editingMemo, state.draftTitle, state.draftContent, state.draftColor) : ""
  }</main>`;
  bindHandlers(page.appRoot, editorCaret);
  restoreSearchFocus(searchFocus);
}

// Card clicks: the click that ends a long press is consumed, in selection
// mode a click selects, otherwise it copies.
function onCardClick(id) {
  if (state.swallowClickId === id) {
    state.swallowClickId = null;
    return;
  }
  if (state.selectionMode) toggleCardSelection(id);
  else copyMemo(id);
}

function bindHandlers(root, editorCaret) {
  root.querySelector('[data-action="create"]')?.addEventListener("click", () => openNewMemo());

  const search = root.querySelector("#memo-search");
  search?.addEventListener("input", () => {
    state.searchQuery = search.value;
    render();
  });

  const grid = root.querySelector(".memo-grid");
  if (grid) bindGridDrag(grid);

  for (const card of root.querySelectorAll(".memo-card")) {
    const id = card.getAttribute("data-id");
    card.addEventListener("click", () => onCardClick(id));
    card.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      state.openMenuId = null;
      openMemoEditor(id);
    });
    bindCardDrag(card, id);
    bindLongPress(card, id);
  }

  bindMenuHandlers(root);
  bindSelectionBar(root);
  if (state.editorOpen) bindEditorHandlers(root, editorCaret);
}
