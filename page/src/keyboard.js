// The page's global keys, one handler on the window. Command is Meta (Cmd) or
// Control; "typing" is a key aimed at a text field, which keeps its own undo
// and Backspace.

import { openNewMemo } from "./editor.js";
import { changeFontSize } from "./preferences.js";
import { deleteSelection } from "./selection.js";
import { state } from "./state.js";
import { undoLastMove } from "./undo.js";

function isTyping(target) {
  return (
    target instanceof Element &&
    (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable)
  );
}

export function handleGlobalKey(event) {
  const command = event.metaKey || event.ctrlKey;
  const typing = isTyping(event.target);
  const key = event.key;
  let action = null;
  if (command && (key === "n" || key === "N")) action = openNewMemo;
  else if (command && (key === "=" || key === "+")) action = () => changeFontSize(1);
  else if (command && key === "-") action = () => changeFontSize(-1);
  else if (command && (key === "z" || key === "Z") && !typing) action = undoLastMove;
  else if ((key === "Delete" || key === "Backspace") && !typing && state.selectedIds.size > 0) action = deleteSelection;
  if (!action) return;
  event.preventDefault();
  action();
}

export function installKeyHandler(win) {
  win.addEventListener("keydown", handleGlobalKey);
}
