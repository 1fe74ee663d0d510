// The board's cards and their menus: markup only.

import { messages } from "./messages.js";
import { colorPalette, paletteEntry } from "./palette.js";
import { escapeHtml, formatMemoDate, previewLines } from "./text.js";

// Written without white space between the elements: at thousands of cards
// every extra text node is parse and style time.
export function renderCard(memo, selected, menuOpen, dropTarget) {
  let classes = memo.pinned ? "memo-card is-pinned" : "memo-card is-normal";
  if (selected) classes += " is-selected";
  if (dropTarget) classes += " is-drag-over";
  const colors = paletteEntry(memo.color);
  const id = escapeHtml(memo.id);
  const lines = previewLines(memo.content);
  let preview = "";
  for (const line of lines) preview += `<p class="memo-preview-line">${escapeHtml(line)}</p>`;
  if (preview === "") preview = `<p class="memo-preview-line is-empty">${messages.noContent}</p>`;
  const title = String(memo.title ?? "");
  return `<article class="${classes}" data-id="${id}" draggable="${memo.pinned ? "false" : "true"}" title="${escapeHtml(title)}" style="--memo-accent: ${colors.accent}; --memo-surface: ${colors.surface};">` +
    `<div class="memo-card__accent"></div><div class="memo-card__body">` +
    `<div class="memo-card__top"><div class="memo-card__left-controls">${memo.pinned ? `<span class="pin-badge">${messages.pinBadge}</span>` : ""}</div><div class="memo-card__right-controls"><button class="menu-button" data-action="toggle-menu" data-id="${id}">${messages.menuButton}</button>${menuOpen ? renderCardMenu(memo) : ""}</div></div>` +
    `<h3 class="memo-title">${title === "" ? messages.untitled : escapeHtml(title)}</h3>` +
    `<div class="memo-preview">${preview}</div>` +
    `<div class="memo-card__bottom"><span>${escapeHtml(formatMemoDate(memo.updated_at))}</span><span>${selected ? messages.selected : ""}</span></div>` +
    `</div></article>`;
}

export function renderCardMenu(memo) {
  const id = escapeHtml(memo.id);
  const swatches = colorPalette
    .map(
      (entry) =>
        `<button class="color-swatch${memo.color === entry.id ? " is-active" : ""}" data-action="pick-color" data-id="${id}" data-color="${entry.id}" title="${entry.label}" style="--swatch-color: ${entry.accent};"></button>`,
    )
    .join("");
  return `<div class="memo-menu" data-menu-root="true">
<button class="menu-item" data-action="toggle-pin" data-id="${id}">${memo.pinned ? messages.unpin : messages.pin}</button>
<div class="menu-color-grid">${swatches}</div>
<button class="menu-item danger" data-action="delete-one" data-id="${id}">${messages.delete}</button>
</div>`;
}

// `marks` holds the view state a card shows: selectedIds, openMenuId and
// dragOverId.
export function renderCards(visible, marks) {
  let cards = "";
  for (const memo of visible) {
    cards += renderCard(memo, marks.selectedIds.has(memo.id), marks.openMenuId === memo.id, marks.dragOverId === memo.id);
  }
  return cards;
}

export function renderBoard(visible, marks) {
  return `<section class="memo-board"><section class="memo-grid">${renderCards(visible, marks)}</section></section>`;
}
