// Reordering non-pinned cards by dragging one onto another. The marks are
// put on the card elements directly: a render during a drag would rebuild
// the dragged card and lose them.

import { cardAt } from "./cards.js";
import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { render } from "./render.js";
import { cancelLongPress } from "./selection.js";
import { findMemo, normalOrder, state } from "./state.js";

function clearMarks(root) {
  for (const element of root.querySelectorAll(".is-dragging, .is-drag-over")) {
    element.classList.remove("is-dragging", "is-drag-over");
  }
}

function startDrag(event, card, id) {
  const memo = findMemo(id);
  if (!memo || memo.pinned || state.selectedIds.size > 0 || state.selectionMode) {
    event.preventDefault();
    return;
  }
  state.draggedId = id;
  state.dragOverId = null;
  // Taken whether or not the drag ends in a drop.
  state.undoOrder = normalOrder();
  event.dataTransfer.setData("text/plain", id);
  event.dataTransfer.effectAllowed = "move";
  event.dataTransfer.setDragImage(card, 20, 20);
  cancelLongPress(id);
  card.classList.add("is-dragging");
}

// Over a pinned card or the dragged card itself nothing changes, so the
// mark stays on the last card that could take the drop.
function markDropTarget(grid, card, id) {
  if (id === state.draggedId) return;
  const memo = findMemo(id);
  if (!memo || memo.pinned) return;
  state.dragOverId = id;
  for (const other of grid.querySelectorAll(".memo-card.is-drag-over")) {
    if (other !== card) other.classList.remove("is-drag-over");
  }
  card.classList.add("is-drag-over");
}

// The whole grid accepts a drop while a drag is on; a drop lands on the
// card under the pointer, if any.
export function bindGridDrag(grid) {
  grid.addEventListener("dragstart", (event) => {
    const card = cardAt(grid, event.target);
    if (card) startDrag(event, card, card.getAttribute("data-id"));
  });
  grid.addEventListener("dragover", (event) => {
    if (state.draggedId === null) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    const card = cardAt(grid, event.target);
    if (card) markDropTarget(grid, card, card.getAttribute("data-id"));
  });
  grid.addEventListener("dragend", () => {
    state.draggedId = null;
    state.dragOverId = null;
    clearMarks(grid.ownerDocument);
  });
  grid.addEventListener("drop", (event) => {
    event.preventDefault();
    const card = cardAt(grid, event.target);
    if (card) dropOnCard(card.getAttribute("data-id"));
  });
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

export async function dropOnCard(targetId) {
  const draggedId = state.draggedId;
  if (draggedId === null || targetId === draggedId) return;
  const dragged = findMemo(draggedId);
  const target = findMemo(targetId);
  if (!dragged || !target || dragged.pinned || target.pinned) return;
  const orderIds = orderAfterDrop(normalOrder(), draggedId, targetId);
  if (!orderIds) return;
  const moved = await runMemoCommand(
    "reorder_memos",
    { orderIds },
    { success: messages.reordered, failurePrefix: messages.reorderFailed },
  );
  if (!moved) state.undoOrder = null;
  state.draggedId = null;
  state.dragOverId = null;
  render();
}
