// Selection mode and the selection bar's actions. Invariant: whenever the
// selection holds an id, selection mode is on.

import { cardAt } from "./cards.js";
import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { render } from "./render.js";
import { normalOrder, state } from "./state.js";

export function toggleSelectionMode() {
  state.selectionMode = !state.selectionMode;
  if (!state.selectionMode) state.selectedIds.clear();
  render();
}

export function toggleCardSelection(id) {
  if (state.selectedIds.has(id)) state.selectedIds.delete(id);
  else state.selectedIds.add(id);
  state.selectionMode = state.selectedIds.size > 0;
  state.openMenuId = null;
  render();
}

// Keeps the mode on, so the bar shows a count of 0.
export function clearSelection() {
  state.selectedIds.clear();
  render();
}

export async function moveSelection(direction) {
  if (state.selectedIds.size === 0) return;
  state.undoOrder = normalOrder();
  const moved = await runMemoCommand(
    "bulk_move_memos",
    { ids: [...state.selectedIds], direction },
    { success: direction === "up" ? messages.movedUp : messages.movedDown, failurePrefix: messages.moveFailed },
  );
  if (!moved) state.undoOrder = null;
  render();
}

export function deleteSelection() {
  return deleteByIds([...state.selectedIds]);
}

// No confirmation is asked.
export async function deleteByIds(ids) {
  if (ids.length === 0) return;
  const deleted = await runMemoCommand(
    "delete_memos",
    { ids },
    { success: `${ids.length}${messages.deletedSuffix}`, failurePrefix: messages.deleteFailed },
  );
  if (deleted) {
    for (const id of ids) state.selectedIds.delete(id);
    if (state.selectedIds.size === 0) state.selectionMode = false;
    state.openMenuId = null;
    state.undoOrder = null;
  }
  render();
}

export const longPressMs = 1500;

// Holding the primary button on a card turns on selection mode with that
// card selected. Timers are kept by memo id, not by element, so a render
// while the button is down (a reply arriving) does not orphan one: the
// release over the rebuilt card still cancels it.
export function startLongPress(event, id) {
  if (event.button !== 0 || state.selectionMode) return;
  cancelLongPress(id);
  const timer = setTimeout(() => {
    state.pressTimers.delete(id);
    // The click that the release produces would otherwise deselect the card
    // again, or copy it.
    state.swallowClickId = id;
    state.selectionMode = true;
    state.selectedIds.add(id);
    state.flashMessage = messages.selectionModeOn;
    render();
  }, longPressMs);
  state.pressTimers.set(id, timer);
}

// On the grid, for every card: the press starts on a card, and releasing
// the button or leaving the card (the pointer going to anything outside it)
// cancels.
export function bindGridLongPress(grid) {
  grid.addEventListener("mousedown", (event) => {
    const card = cardAt(grid, event.target);
    if (card) startLongPress(event, card.getAttribute("data-id"));
  });
  grid.addEventListener("mouseup", (event) => {
    const card = cardAt(grid, event.target);
    if (card) cancelLongPress(card.getAttribute("data-id"));
  });
  grid.addEventListener("mouseout", (event) => {
    const card = cardAt(grid, event.target);
    if (card && !(event.relatedTarget instanceof Node && card.contains(event.relatedTarget))) {
      cancelLongPress(card.getAttribute("data-id"));
    }
  });
}

export function cancelLongPress(id) {
  const timer = state.pressTimers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  state.pressTimers.delete(id);
}

export function bindSelectionBar(root) {
  const actions = {
    "toggle-selection-mode": () => toggleSelectionMode(),
    "move-selected-up": () => moveSelection("up"),
    "move-selected-down": () => moveSelection("down"),
    "clear-selection": () => clearSelection(),
    "delete-selected": () => deleteSelection(),
  };
  for (const [action, run] of Object.entries(actions)) {
    for (const button of root.querySelectorAll(`[data-action="${action}"]`)) {
      button.addEventListener("click", run);
    }
  }
}
