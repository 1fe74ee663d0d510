// The card menu: opening and closing, and its pin and colour items (its
// delete item is the selection's deleteByIds with the one id).

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { findMemo, state } from "./state.js";

export function toggleMenu(id) {
  state.openMenuId = state.openMenuId === id ? null : id;
  state.menuFocus = -1;
}

// Shift+F10 or the Menu key on a card: the menu opens with its first item
// focused.
export function openMenuByKey(id) {
  state.openMenuId = id;
  state.menuFocus = 0;
}

// A click outside every menu and menu button. Resolves to false when no
// menu was open, so that nothing is redrawn.
export function closeMenu() {
  if (state.openMenuId === null) return false;
  state.openMenuId = null;
  state.menuFocus = -1;
  return true;
}

// Escape or Tab in the menu: it closes and the focus goes back to its card.
export function closeMenuToCard() {
  if (state.openMenuId === null) return false;
  state.focusedId = state.openMenuId;
  state.boardFocused = true;
  state.revealFocus = true;
  return closeMenu();
}

// The arrow keys move the focus through the menu's items, round the ends.
export function moveMenuFocus(step, count) {
  if (state.openMenuId === null || count === 0) return false;
  state.menuFocus = (((state.menuFocus < 0 ? 0 : state.menuFocus + step) % count) + count) % count;
  return true;
}

export async function togglePinned(id) {
  const toggled = await runMemoCommand(
    "toggle_pin",
    { id },
    { success: messages.pinChanged, failurePrefix: messages.pinFailed },
  );
  if (toggled) {
    state.selectedIds.delete(id);
    if (state.menuFocus >= 0) {
      // The focus goes back to the card, in its new place.
      state.focusedId = id;
      state.boardFocused = true;
      state.revealFocus = true;
    }
    state.openMenuId = null;
    state.menuFocus = -1;
    state.undoOrder = null;
    state.undoDeleted = null;
  }
}

// The menu stays open on the card, now with the new swatch active.
export async function recolorMemo(id, color) {
  const memo = findMemo(id);
  if (!memo) return false;
  await runMemoCommand(
    "save_memo",
    { payload: { id: memo.id, title: memo.title, content: memo.content, color } },
    { success: messages.colorChanged, failurePrefix: messages.colorFailed },
  );
  return true;
}
