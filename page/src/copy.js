// The card click that copies: the back end writes the memo's content (never
// its title) to the clipboard and counts the use.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";

export async function copyMemo(id) {
  await runMemoCommand("copy_memo_to_clipboard", { id }, { success: messages.copied, failurePrefix: messages.copyFailed });
}
