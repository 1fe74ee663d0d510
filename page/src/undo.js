// One-step undo of the last drag or bulk move: the snapshot is sent as it
// was taken, and kept when the undo fails so that it can be tried again.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { render } from "./render.js";
import { state } from "./state.js";

export async function undoLastMove() {
  if (state.undoOrder === null) return;
  const undone = await runMemoCommand(
    "reorder_memos",
    { orderIds: state.undoOrder },
    { success: messages.undone, failurePrefix: messages.undoFailed },
  );
  if (undone) state.undoOrder = null;
  render();
}
