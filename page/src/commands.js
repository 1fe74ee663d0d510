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
// Screen readers hear each message too: a success politely (as
// `announcement` when that differs from the status text), a failure as an
// alert.
export async function runMemoCommand(name, args, { success, failurePrefix, announcement }) {
  let reply;
  let notice;
  try {
    ({ value: reply, notice } = await invokeWithNotice(name, args));
  } catch (error) {
    fail(failurePrefix + errorText(error));
    return false;
  }
  if (!Array.isArray(reply)) {
    // Every memo command answers with the list; anything else would blank
    // the board, so it counts as a failure and the list stays.
    fail(failurePrefix + messages.unknownError);
    return false;
  }
  state.memos = reply;
  if (notice !== undefined) {
    state.flashMessage = notice;
    state.announcements.push({ text: notice, alert: false });
  } else if (success !== undefined) {
    state.flashMessage = success;
    state.announcements.push({ text: announcement ?? success, alert: false });
  }
  return true;
}

function fail(text) {
  state.flashMessage = text;
  state.announcements.push({ text, alert: true });
}
