// The header, the status bar and the bottom bar with its selection bar.

import { messages } from "./messages.js";
import { escapeHtml } from "./text.js";

export function renderHeader() {
  return `<header class="hero"><div><p>${messages.helpFirstLine}<br>${escapeHtml(messages.helpSecondLine)}</p></div><button class="add-button" data-action="create">${messages.addButton}</button></header>`;
}

// The bars' parts that change are also drawn on their own, so that a
// render can patch them inside elements that stay.
export function renderStatusBarContent(summary, flashMessage) {
  const flash = flashMessage ? `<strong class="flash-message">${escapeHtml(flashMessage)}</strong>` : "";
  return `${flash}<span>${escapeHtml(summary)}</span>`;
}

export function renderStatusBar(summary, flashMessage) {
  return `<section class="status-bar">${renderStatusBarContent(summary, flashMessage)}</section>`;
}

export function renderBottomControls(fontSize, selectionCount, selectionMode) {
  const selection =
    selectionMode || selectionCount > 0
      ? renderSelectionBar(selectionCount, selectionMode)
      : `<button class="ghost-button compact" data-action="toggle-selection-mode">${messages.selectionMode}</button>`;
  return `<span class="font-size-indicator">${messages.fontSizePrefix}${fontSize}px</span>${selection}`;
}

export function renderBottomBar(searchQuery, fontSize, selectionCount, selectionMode) {
  return `<footer class="bottom-bar">
<div class="search-bar"><input id="memo-search" class="search-input" type="search" placeholder="${messages.searchPlaceholder}" aria-label="${messages.searchLabel}" value="${escapeHtml(searchQuery)}"><span class="bottom-hint"></span></div>
<div class="bottom-controls">${renderBottomControls(fontSize, selectionCount, selectionMode)}</div>
</footer>`;
}

export function renderSelectionBar(selectionCount, selectionMode) {
  return `<div class="selection-bar"><button class="ghost-button compact" data-action="toggle-selection-mode">${selectionMode ? messages.endSelectionMode : messages.selectionMode}</button><span>${selectionCount}${messages.selectedCountSuffix}</span><button class="ghost-button compact" data-action="move-selected-up">${messages.moveUp}</button><button class="ghost-button compact" data-action="move-selected-down">${messages.moveDown}</button><button class="ghost-button compact" data-action="clear-selection">${messages.clearSelection}</button><button class="primary-button compact danger" data-action="delete-selected">${messages.delete}</button></div>`;
}
