// Reordering non-pinned cards by dragging one onto another. The marks are
// put on the card elements directly: a redraw of the dragged card during
// the drag would lose them.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { findMemo, normalOrder, state } from "./state.js";

// Resolves to false (the drag is refused) for a pinned or unknown memo and
// while anything is selected.
export function startDrag(event, card, id) {
  const memo = findMemo(id);
  if (!memo || memo.pinned || state.selectedIds.size > 0 || state.selectionMode) {
    event.preventDefault();
    return false;
  }
  state.draggedId = id;
  state.dragOverId = null;
  // Taken whether or not the drag ends in a drop.
  state.undoOrder = normalOrder();
  state.undoDeleted = null;
  event.dataTransfer.setData("text/plain", id);
  event.dataTransfer.effectAllowed = "move";
  event.dataTransfer.setDragImage(card, 20, 20);
  card.classList.add("is-dragging");
  return true;
}

// Over a pinned card or the dragged card itself nothing changes, so the
// mark stays on the last card that could take the drop.
export function markDropTarget(grid, card, id) {
  if (id === state.draggedId) return;
  const memo = findMemo(id);
  if (!memo || memo.pinned) return;
  state.dragOverId = id;
  for (const other of grid.querySelectorAll(".memo-card.is-drag-over")) {
    if (other !== card) other.classList.remove("is-drag-over");
  }
  card.classList.add("is-drag-over");
}

export function endDrag(root) {
  state.draggedId = null;
  state.dragOverId = null;
  for (const element of root.querySelectorAll(".is-dragging, .is-drag-over")) {
    element.classList.remove("is-dragging", "is-drag-over");
  }
}

// A card dragged downward lands just after the target, one dragged upward
// just before it. The order covers the whole list, hidden cards included.
export function orderAfterDrop(order, draggedId, targetId) {
  const from = order.indexOf(draggedId);
  const to = order.indexOf(targetId);
  if (from < 0 || to < 0) return null;
  const next = [...order];
  next.splice(from, 1);
  next.splice(to, 0, draggedId);
  return next;
}

// Resolves to false when the drop is ignored (no drag, onto itself, onto a
// pinned card).
export async function dropOnCard(targetId) {
  const draggedId = state.draggedId;
  if (draggedId === null || targetId === draggedId) return false;
  const dragged = findMemo(draggedId);
  const target = findMemo(targetId);
  if (!dragged || !target || dragged.pinned || target.pinned) return false;
  const orderIds = orderAfterDrop(normalOrder(), draggedId, targetId);
  if (!orderIds) return false;
  const moved = await runMemoCommand(
    "reorder_memos",
    { orderIds },
    { success: messages.reordered, failurePrefix: messages.reorderFailed },
  );
  if (!moved) state.undoOrder = null;
  state.draggedId = null;
  state.dragOverId = null;
  return true;
}
