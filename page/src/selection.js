// Selection mode, the selection bar's actions and the long press that
// enters selection mode. Invariant: whenever the selection holds an id,
// selection mode is on.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { normalOrder, state } from "./state.js";

export function toggleSelectionMode() {
  state.selectionMode = !state.selectionMode;
  if (!state.selectionMode) state.selectedIds.clear();
}

export function toggleCardSelection(id) {
  if (state.selectedIds.has(id)) state.selectedIds.delete(id);
  else state.selectedIds.add(id);
  state.selectionMode = state.selectedIds.size > 0;
  state.openMenuId = null;
  state.menuFocus = -1;
}

// Keeps the mode on, so the bar shows a count of 0.
export function clearSelection() {
  state.selectedIds.clear();
}

export async function moveSelection(direction) {
  if (state.selectedIds.size === 0) return false;
  return moveMemos([...state.selectedIds], direction);
}

// Moves `ids` one place as a block; the undo step is the order before.
export async function moveMemos(ids, direction) {
  state.undoOrder = normalOrder();
  state.undoDeleted = null;
  const moved = await runMemoCommand(
    "bulk_move_memos",
    { ids, direction },
    { success: direction === "up" ? messages.movedUp : messages.movedDown, failurePrefix: messages.moveFailed },
  );
  if (!moved) state.undoOrder = null;
  return true;
}

export function deleteSelection() {
  return deleteByIds([...state.selectedIds]);
}

// No confirmation is asked. Resolves to false when there was nothing to
// delete (no command, no message).
export async function deleteByIds(ids) {
  if (ids.length === 0) return false;
  // Taken as they are now, for the undo: every field, and the places.
  const doomed = new Set(ids);
  const removed = state.memos.filter((memo) => doomed.has(memo.id));
  const deleted = await runMemoCommand(
    "delete_memos",
    { ids },
    { success: `${ids.length}${messages.deletedSuffix}`, failurePrefix: messages.deleteFailed },
  );
  if (deleted) {
    for (const id of ids) state.selectedIds.delete(id);
    if (state.selectedIds.size === 0) state.selectionMode = false;
    state.openMenuId = null;
    state.menuFocus = -1;
    state.undoOrder = null;
    state.undoDeleted = removed.length > 0 ? removed : null;
  }
  return true;
}

export const longPressMs = 1500;

// Holding the primary button on a card turns on selection mode with that
// card selected. Resolves to true when the press turned into a long press,
// false when it was cancelled or never started. Timers are kept by memo id,
// not by element, so the release over a redrawn card still cancels.
export function startLongPress(button, id) {
  if (button !== 0 || state.selectionMode) return Promise.resolve(false);
  cancelLongPress(id);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      state.pressTimers.delete(id);
      // The click that the release produces would otherwise deselect the
      // card again, or copy it.
      state.swallowClickId = id;
      state.selectionMode = true;
      state.selectedIds.add(id);
      state.flashMessage = messages.selectionModeOn;
      state.announcements.push({ text: messages.selectionModeOn, alert: false });
      resolve(true);
    }, longPressMs);
    state.pressTimers.set(id, { timer, resolve });
  });
}

export function cancelLongPress(id) {
  const press = state.pressTimers.get(id);
  if (press === undefined) return;
  clearTimeout(press.timer);
  state.pressTimers.delete(id);
  press.resolve(false);
}
