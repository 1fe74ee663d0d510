// The board's cards and their menus: markup only.

import { messages } from "./messages.js";
import { colorPalette, paletteEntry } from "./palette.js";
import { escapeHtml, formatMemoDate, previewLines } from "./text.js";

// A card's name for screen readers: its title and the start of its first
// preview line, cut to at most 40 characters.
const excerptLimit = 40;
export function cardName(memo) {
  const title = String(memo.title ?? "");
  const [first] = previewLines(memo.content);
  let excerpt = messages.noContent;
  if (first !== undefined) {
    const characters = Array.from(first);
    excerpt = characters.length > excerptLimit ? `${characters.slice(0, excerptLimit - 1).join("")}…` : first;
  }
  return `${title === "" ? messages.untitled : title}, ${excerpt}`;
}

// Its description: colour, pinned state and the date the card shows.
export function cardDescription(memo) {
  const pinned = memo.pinned ? `, ${messages.pinnedState}` : "";
  return `${paletteEntry(memo.color).label}${messages.colorSuffix}${pinned}, ${formatMemoDate(memo.updated_at)}${messages.dateSuffix}`;
}

// An element id made from a memo id: any id the back end stores gives a
// different one, with no white space (aria-describedby splits at spaces).
export function memoElementId(prefix, id) {
  let out = prefix;
  for (const character of String(id)) {
    out += /[A-Za-z0-9-]/.test(character) ? character : `_${character.codePointAt(0).toString(16)}_`;
  }
  return out;
}

// Written without white space between the elements: at thousands of cards
// every extra text node is parse and style time. `place` is the card's
// 1-based place among the `count` cards the search leaves; `tabStop` makes
// it the board's one Tab stop. The "..." button is for the pointer only: the
// keyboard opens the menu with Shift+F10.
export function renderCard(memo, selected, menuOpen, dropTarget, place, count, tabStop) {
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
  const descId = memoElementId("memo-desc-", memo.id);
  return `<article class="${classes}" data-id="${id}" draggable="${memo.pinned ? "false" : "true"}" title="${escapeHtml(title)}" style="--memo-accent: ${colors.accent}; --memo-surface: ${colors.surface};" role="option" tabindex="${tabStop ? "0" : "-1"}" aria-selected="${selected ? "true" : "false"}" aria-posinset="${place}" aria-setsize="${count}" aria-label="${escapeHtml(cardName(memo))}" aria-describedby="${descId}"${menuOpen ? ` aria-haspopup="menu" aria-expanded="true"` : ""}>` +
    `<div class="memo-card__accent"></div><div class="memo-card__body">` +
    `<div class="memo-card__top"><div class="memo-card__left-controls">${memo.pinned ? `<span class="pin-badge">${messages.pinBadge}</span>` : ""}</div><div class="memo-card__right-controls"><button class="menu-button" data-action="toggle-menu" data-id="${id}" tabindex="-1" aria-hidden="true">${messages.menuButton}</button></div></div>` +
    `<h3 class="memo-title">${title === "" ? messages.untitled : escapeHtml(title)}</h3>` +
    `<div class="memo-preview">${preview}</div>` +
    `<div class="memo-card__bottom"><span>${escapeHtml(formatMemoDate(memo.updated_at))}</span><span>${selected ? messages.selected : ""}</span></div>` +
    `</div><span id="${descId}" hidden>${escapeHtml(cardDescription(memo))}</span></article>`;
}

// Drawn beside its card, not inside it: WebKitGTK leaves everything inside
// an option out of its accessibility tree. Its items are reached with the
// arrow keys, not Tab.
export function renderCardMenu(memo) {
  const id = escapeHtml(memo.id);
  const title = String(memo.title ?? "");
  const swatches = colorPalette
    .map(
      (entry) =>
        `<button class="color-swatch${memo.color === entry.id ? " is-active" : ""}" data-action="pick-color" data-id="${id}" data-color="${entry.id}" title="${entry.label}" style="--swatch-color: ${entry.accent};" role="menuitemradio" aria-checked="${memo.color === entry.id ? "true" : "false"}" aria-label="${entry.label}" tabindex="-1"></button>`,
    )
    .join("");
  return `<div class="memo-menu" data-menu-root="true" data-id="${id}" role="menu" aria-label="'${escapeHtml(title === "" ? messages.untitled : title)}'${messages.menuLabelSuffix}">
<button class="menu-item" data-action="toggle-pin" data-id="${id}" role="menuitem" tabindex="-1">${memo.pinned ? messages.unpin : messages.pin}</button>
<div class="menu-color-grid" role="group" aria-label="${messages.colorLabel}">${swatches}</div>
<button class="menu-item danger" data-action="delete-one" data-id="${id}" role="menuitem" tabindex="-1">${messages.delete}</button>
</div>`;
}

// The card that is the board's Tab stop: the focused memo's, else the first.
export function tabStopIndex(visible, focusedId) {
  if (focusedId !== null) {
    const index = visible.findIndex((memo) => memo.id === focusedId);
    if (index >= 0) return index;
  }
  return 0;
}

// `marks` holds the view state a card shows: selectedIds, openMenuId,
// dragOverId and focusedId.
export function renderCards(visible, marks) {
  let cards = "";
  const stop = tabStopIndex(visible, marks.focusedId ?? null);
  for (let i = 0; i < visible.length; i += 1) {
    const memo = visible[i];
    const menuOpen = marks.openMenuId === memo.id;
    cards += renderCard(memo, marks.selectedIds.has(memo.id), menuOpen, marks.dragOverId === memo.id, i + 1, visible.length, i === stop);
    if (menuOpen) cards += renderCardMenu(memo);
  }
  return cards;
}

export function renderBoard(visible, marks) {
  return `<section class="memo-board"><section class="memo-grid" role="listbox" aria-label="${messages.boardLabel}" aria-multiselectable="true">${renderCards(visible, marks)}</section></section>`;
}
