// The card click that copies: the back end writes the memo's content (never
// its title) to the clipboard and counts the use.

import { runMemoCommand } from "./commands.js";
import { copiedAnnouncement, messages } from "./messages.js";
import { findMemo } from "./state.js";

export async function copyMemo(id) {
  const title = String(findMemo(id)?.title ?? "");
  await runMemoCommand(
    "copy_memo_to_clipboard",
    { id },
    {
      success: messages.copied,
      failurePrefix: messages.copyFailed,
      announcement: copiedAnnouncement(title === "" ? messages.untitled : title),
    },
  );
}
