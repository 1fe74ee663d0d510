// The page's keys, read in their fixed order. Command is Meta (Cmd) or
// Control; "typing" is a key aimed at a text field, which keeps its own undo
// and Backspace. The wiring runs the action this picks and then renders;
// `where` tells it what the key was aimed at (see keyTarget in the wiring).

import { copyMemo } from "./copy.js";
import { openMemoEditor, openNewMemo, pickDraftColor } from "./editor.js";
import { closeMenu, closeMenuToCard, moveMenuFocus, openMenuByKey } from "./menu.js";
import { navigationKeys, rangeIds, targetIndex } from "./navigation.js";
import { colorPalette } from "./palette.js";
import { changeFontSize } from "./preferences.js";
import { deleteSelection, moveMemos, moveSelection, toggleCardSelection } from "./selection.js";
import { findMemo, state } from "./state.js";
import { undoLastStep } from "./undo.js";

function isTyping(target) {
  return (
    target instanceof Element &&
    (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable)
  );
}

// The Ctrl/Cmd+digit that copies the nth card, 1 to 9, or 0.
function copyDigit(event) {
  const match = /^Digit([1-9])$/.exec(event.code ?? "") ?? /^([1-9])$/.exec(event.key);
  return match ? Number(match[1]) : 0;
}

// An input method is composing: its Enter ends the composition.
export function isComposing(event) {
  return event.isComposing || event.keyCode === 229;
}

// A key that types a character (what the search field takes).
export function isPrintable(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  return event.key === "Process" || [...event.key].length === 1;
}

// Moves the focus to the card at `index` of `visible` (the cards the search
// leaves), scrolled into view; with `extend`, the selection becomes the
// range from the anchor card to it.
function focusCard(visible, index, extend) {
  const memo = visible[index];
  if (!memo) return false;
  if (extend) {
    const ids = visible.map((m) => m.id);
    let anchor = state.anchorId === null ? -1 : ids.indexOf(state.anchorId);
    if (anchor < 0) {
      anchor = Math.max(0, ids.indexOf(state.focusedId));
      state.anchorId = ids[anchor];
    }
    state.selectedIds = new Set(rangeIds(ids, anchor, index));
    state.selectionMode = true;
    state.openMenuId = null;
  } else {
    state.anchorId = memo.id;
  }
  state.focusedId = memo.id;
  state.boardFocused = true;
  state.revealFocus = true;
  return true;
}

// Keys on the focused card. `board` is { visible, columns, pageRows }.
function cardKeyAction(event, id, board) {
  const command = event.metaKey || event.ctrlKey;
  const key = event.key;
  const index = board.visible.findIndex((memo) => memo.id === id);
  if (navigationKeys.has(key) && !event.altKey) {
    if (index < 0) return null;
    const target = targetIndex(key, { index, count: board.visible.length, ...board });
    // Ctrl+Home and Ctrl+End are Home and End.
    return () => focusCard(board.visible, target, event.shiftKey);
  }
  if (event.altKey && (key === "ArrowUp" || key === "ArrowDown")) {
    const direction = key === "ArrowUp" ? "up" : "down";
    return () => {
      if (state.selectedIds.size > 0) return moveSelection(direction);
      const memo = findMemo(id);
      // The move commands leave pinned memos where they are.
      if (!memo || memo.pinned) return false;
      state.revealFocus = true;
      return moveMemos([id], direction);
    };
  }
  if (command) return null;
  if (key === "Enter") return { card: id };
  if (key === " ") {
    return () => {
      state.anchorId = id;
      toggleCardSelection(id);
    };
  }
  if (key === "F2") {
    return () => {
      openMemoEditor(id);
      state.editorReturnId = id;
    };
  }
  if ((key === "F10" && event.shiftKey) || key === "ContextMenu") return () => openMenuByKey(id);
  return null;
}

// Keys in the open card menu: the arrows move round its items, Escape and
// Tab close it and the focus goes back to the card. Enter and Space are
// the item's own click.
function menuKeyAction(event, itemCount) {
  switch (event.key) {
    case "ArrowDown":
    case "ArrowRight":
      return () => moveMenuFocus(1, itemCount);
    case "ArrowUp":
    case "ArrowLeft":
      return () => moveMenuFocus(-1, itemCount);
    case "Home":
      return () => moveMenuFocus(-state.menuFocus, itemCount);
    case "End":
      return () => moveMenuFocus(itemCount - 1 - state.menuFocus, itemCount);
    case "Escape":
    case "Tab":
      return closeMenuToCard;
    default:
      return null;
  }
}

// The editor's palette: the arrows move the pick round the ten colours,
// and the focus stays on the palette.
function paletteKeyAction(event, color) {
  const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
  if (step === undefined) return null;
  const index = colorPalette.findIndex((entry) => entry.id === color);
  const next = colorPalette[(index + step + colorPalette.length) % colorPalette.length];
  return () => pickDraftColor(next.id, { byKey: true });
}

// The action for a key-down, or null when the page leaves the key alone.
// `where` is { kind: "card" | "menu" | "search" | "palette" | "other",
// id, color, itemCount }, and `board` the board's geometry for the card
// keys. An action may also come back as { card: id } (Enter on a card: what
// a click does) or { focus: "search" | "search-select" | "first-card" }.
export function globalKeyAction(event, where = { kind: "other" }, board = null) {
  const command = event.metaKey || event.ctrlKey;
  const typing = isTyping(event.target);
  const key = event.key;
  if (command && (key === "n" || key === "N")) return openNewMemo;
  if (command && (key === "=" || key === "+")) return () => changeFontSize(1);
  if (command && key === "-") return () => changeFontSize(-1);
  if (command && (key === "z" || key === "Z") && !typing) return undoLastStep;
  if ((key === "Delete" || key === "Backspace") && !typing && state.selectedIds.size > 0) return deleteSelection;
  if (state.editorOpen) {
    if (where.kind === "palette" && !command && !event.altKey) return paletteKeyAction(event, where.color);
    return null;
  }
  if (command && !event.altKey && !event.shiftKey && (key === "f" || key === "F")) return { focus: "search-select" };
  const digit = command && !event.altKey ? copyDigit(event) : 0;
  if (digit > 0) {
    return () => {
      const memo = board?.visible[digit - 1];
      if (!memo) return false;
      return copyMemo(memo.id);
    };
  }
  if (where.kind === "menu") return menuKeyAction(event, where.itemCount);
  if (key === "Escape" && state.openMenuId !== null) {
    return where.kind === "card" ? closeMenuToCard : closeMenu;
  }
  if (where.kind === "search" && !command && !event.altKey) {
    if (key === "ArrowDown" && !event.shiftKey) return { focus: "first-card" };
    if (key === "Enter" && !isComposing(event)) {
      return () => {
        const memo = board?.visible[0];
        if (!memo) return false;
        return copyMemo(memo.id);
      };
    }
    return null;
  }
  if (where.kind === "card") {
    const action = cardKeyAction(event, where.id, board);
    if (action) return action;
    if (isPrintable(event)) return { focus: "search" };
  }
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
