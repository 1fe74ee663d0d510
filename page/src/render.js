// The render cycle: every change of view state ends in render(), which
// rebuilds the whole page from the state and attaches fresh handlers.
// Speed at thousands of cards comes from building one string, assigning it
// once, and binding the cards' handlers on their freshly built grid rather
// than on every card.

import { renderBottomBar, renderHeader, renderStatusBar } from "./bars.js";
import { cardAt, copyMemo, renderBoard } from "./cards.js";
import { bindGridDrag } from "./drag.js";
import { bindEditorHandlers, captureEditorCaret, openMemoEditor, openNewMemo, renderEditor } from "./editor.js";
import { bindMenuHandlers, toggleMenu } from "./menu.js";
import { applyFontSize } from "./preferences.js";
import { bindGridLongPress, bindSelectionBar, toggleCardSelection } from "./selection.js";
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
  // The field keeps its place in the bottom bar, so nothing needs scrolling
  // into view; without that, focusing does not force a layout of the new
  // board before the frame lays it out anyway.
  field.focus({ preventScroll: true });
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

// A menu button keeps its click from the card (no copy, no selection) and
// from the document (no outside-click close). The open menu's own items
// stop their clicks before they reach the grid (bindMenuHandlers).
function bindGridClicks(grid) {
  grid.addEventListener("click", (event) => {
    const card = cardAt(grid, event.target);
    if (!card) return;
    const menuButton = event.target.closest('[data-action="toggle-menu"]');
    if (menuButton && card.contains(menuButton)) {
      event.stopPropagation();
      toggleMenu(menuButton.getAttribute("data-id"));
      return;
    }
    onCardClick(card.getAttribute("data-id"));
  });
  grid.addEventListener("contextmenu", (event) => {
    const card = cardAt(grid, event.target);
    if (!card) return;
    event.preventDefault();
    state.openMenuId = null;
    openMemoEditor(card.getAttribute("data-id"));
  });
}

function bindHandlers(root, editorCaret) {
  root.querySelector('[data-action="create"]')?.addEventListener("click", () => openNewMemo());

  const search = root.querySelector("#memo-search");
  search?.addEventListener("input", () => {
    state.searchQuery = search.value;
    render();
  });

  const grid = root.querySelector(".memo-grid");
  if (grid) {
    bindGridDrag(grid);
    bindGridClicks(grid);
    bindGridLongPress(grid);
  }

  bindMenuHandlers(root);
  bindSelectionBar(root);
  if (state.editorOpen) bindEditorHandlers(root, editorCaret);
}
