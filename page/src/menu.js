// The card menu: opening and closing, and its pin and colour items (its
// delete item is the selection's deleteByIds with the one id).

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { findMemo, state } from "./state.js";

export function toggleMenu(id) {
  state.openMenuId = state.openMenuId === id ? null : id;
}

// A click outside every menu and menu button. Resolves to false when no
// menu was open, so that nothing is redrawn.
export function closeMenu() {
  if (state.openMenuId === null) return false;
  state.openMenuId = null;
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
    state.openMenuId = null;
    state.undoOrder = null;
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
