// Sends one memo command and settles it into the view state. Replies are not
// serialised: whichever reply arrives last decides the list that is shown.

import { invokeWithNotice } from "./host.js";
import { state } from "./state.js";
import { messages } from "./messages.js";
import { errorText } from "./text.js";

// Resolves to true when the command succeeded (its reply is now the list,
// and the success message is shown, or the back end's notice in its place
// when the store had to do more, such as merge another writer's changes),
// false when it failed (the list is
// unchanged and the failure prefix with the error text is shown). The caller
// adjusts its own state afterwards and renders.
export async function runMemoCommand(name, args, { success, failurePrefix }) {
  let reply;
  let notice;
  try {
    ({ value: reply, notice } = await invokeWithNotice(name, args));
  } catch (error) {
    state.flashMessage = failurePrefix + errorText(error);
    return false;
  }
  if (!Array.isArray(reply)) {
    // Every memo command answers with the list; anything else would blank
    // the board, so it counts as a failure and the list stays.
    state.flashMessage = failurePrefix + messages.unknownError;
    return false;
  }
  state.memos = reply;
  if (notice !== undefined) state.flashMessage = notice;
  else if (success !== undefined) state.flashMessage = success;
  return true;
}
