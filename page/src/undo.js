// One undo step: the last drag or bulk move, or the last delete, whichever
// came last. A move's snapshot is sent as it was taken; deleted memos go
// back whole, at their places. Either is kept when the undo fails, so that
// it can be tried again.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { state } from "./state.js";

// Resolves to false when there was nothing to undo.
export async function undoLastStep() {
  if (state.undoDeleted !== null) {
    const memos = state.undoDeleted;
    const restored = await runMemoCommand(
      "restore_memos",
      { memos },
      { success: messages.deleteUndone, failurePrefix: messages.undoFailed },
    );
    if (restored) {
      state.undoDeleted = null;
      // A focus on the board goes to the first memo that came back.
      if (state.boardFocused) {
        state.focusedId = memos[0].id;
        state.revealFocus = true;
      }
    }
    return true;
  }
  if (state.undoOrder === null) return false;
  const undone = await runMemoCommand(
    "reorder_memos",
    { orderIds: state.undoOrder },
    { success: messages.undone, failurePrefix: messages.undoFailed },
  );
  if (undone) state.undoOrder = null;
  return true;
}
