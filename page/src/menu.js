// The card menu: opening and closing, and its pin, colour and delete items.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { render } from "./render.js";
import { deleteByIds } from "./selection.js";
import { findMemo, state } from "./state.js";

export function toggleMenu(id) {
  state.openMenuId = state.openMenuId === id ? null : id;
  render();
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
  render();
}

// The menu stays open on the card, now with the new swatch active.
export async function recolorMemo(id, color) {
  const memo = findMemo(id);
  if (!memo) return;
  await runMemoCommand(
    "save_memo",
    { payload: { id: memo.id, title: memo.title, content: memo.content, color } },
    { success: messages.colorChanged, failurePrefix: messages.colorFailed },
  );
  render();
}

// The open menu's items keep their clicks from the card (no copy, no
// selection) and from the document (no outside-click close). The menu
// buttons are handled on the grid (render.js).
export function bindMenuHandlers(root) {
  const actions = {
    "toggle-pin": (el) => togglePinned(el.getAttribute("data-id")),
    "pick-color": (el) => recolorMemo(el.getAttribute("data-id"), el.getAttribute("data-color")),
    "delete-one": (el) => deleteByIds([el.getAttribute("data-id")]),
  };
  for (const element of root.querySelectorAll(".memo-menu [data-action]")) {
    const run = actions[element.getAttribute("data-action")];
    if (!run) continue;
    element.addEventListener("click", (event) => {
      event.stopPropagation();
      run(element);
    });
  }
}

// Installed once: a click outside every menu and menu button closes the open
// menu. Card click handlers run before this one.
export function installMenuCloser(doc) {
  doc.addEventListener("click", (event) => {
    if (state.openMenuId === null) return;
    const target = event.target;
    if (target instanceof Element && target.closest('[data-action="toggle-menu"], [data-menu-root="true"]')) return;
    state.openMenuId = null;
    render();
  });
}
