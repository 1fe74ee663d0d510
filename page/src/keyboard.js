// The page's global keys, read in their fixed order. Command is Meta (Cmd) or
// Control; "typing" is a key aimed at a text field, which keeps its own undo
// and Backspace. The wiring runs the action this picks and then renders.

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

// The action for a key-down, or null when the page leaves the key alone.
export function globalKeyAction(event) {
  const command = event.metaKey || event.ctrlKey;
  const typing = isTyping(event.target);
  const key = event.key;
  if (command && (key === "n" || key === "N")) return openNewMemo;
  if (command && (key === "=" || key === "+")) return () => changeFontSize(1);
  if (command && key === "-") return () => changeFontSize(-1);
  if (command && (key === "z" || key === "Z") && !typing) return undoLastMove;
  if ((key === "Delete" || key === "Backspace") && !typing && state.selectedIds.size > 0) return deleteSelection;
  return null;
}

// The editor's own fields: Ctrl+S saves and keeps the editor open,
// Ctrl+Enter saves and closes.
export function editorKeyAction(event) {
  if (!(event.metaKey || event.ctrlKey)) return null;
  if (event.key === "s" || event.key === "S") return { closeAfterSave: false };
  if (event.key === "Enter") return { closeAfterSave: true };
  return null;
}
