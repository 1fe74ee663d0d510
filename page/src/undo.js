// One-step undo of the last drag or bulk move: the snapshot is sent as it
// was taken, and kept when the undo fails so that it can be tried again.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { state } from "./state.js";

// Resolves to false when there was nothing to undo.
export async function undoLastMove() {
  if (state.undoOrder === null) return false;
  const undone = await runMemoCommand(
    "reorder_memos",
    { orderIds: state.undoOrder },
    { success: messages.undone, failurePrefix: messages.undoFailed },
  );
  if (undone) state.undoOrder = null;
  return true;
}
