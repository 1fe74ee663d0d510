// The board's one view state. Every handler changes fields here and then
// calls render(); the memo list itself only ever comes whole from a reply.

import { defaultColorId } from "./palette.js";

export const state = {
  memos: [],
  editorOpen: false,
  editingMemoId: null,
  draftTitle: "",
  draftContent: "",
  draftColor: defaultColorId,
  flashMessage: "",
  searchQuery: "",
  openMenuId: null,
  draggedId: null,
  dragOverId: null,
  fontSize: 18,
  selectedIds: new Set(),
  selectionMode: false,
  undoOrder: null,
  // The memos of the last delete, as they were, while it is the one undo
  // step (it and undoOrder are never both set).
  undoDeleted: null,
  pressTimers: new Map(),
  swallowClickId: null,
  // Keyboard focus follows the memo, not its element: the memo whose card
  // has (or last had) the focus, and whether the focus is on the board, so
  // that a render puts it back on that memo's card wherever it is drawn.
  focusedId: null,
  boardFocused: false,
  // The next render scrolls the focused memo's card into view (a key moved
  // the focus there; on the windowed board it may not be drawn yet).
  revealFocus: false,
  // The card that a range selection (Shift + arrows) starts from.
  anchorId: null,
  // The item of the open card menu that has the keyboard focus, or -1 when
  // the menu was opened with the pointer and the focus stays where it was.
  menuFocus: -1,
  // Where the focus goes when the editor closes: the card that opened it,
  // or null for "+ 새 메모".
  editorReturnId: null,
  // A palette swatch picked by key keeps the focus; a pointer pick moves it
  // to the content field.
  paletteKeyFocus: false,
  // Announcements for screen readers waiting for the next render, as
  // { text, alert }.
  announcements: [],
};

// Set once at load by main.js.
export const page = {
  appRoot: null,
  appWindow: null,
};

export function findMemo(id) {
  // Every render asks for the memo being edited, mostly with no editor open.
  if (id === null || id === undefined) return null;
  return state.memos.find((memo) => memo.id === id) ?? null;
}

// Ids of every non-pinned memo of the whole list (not only the visible
// ones), in list order: the base of drag ordering and of the undo snapshot.
export function normalOrder(memos = state.memos) {
  return memos.filter((memo) => !memo.pinned).map((memo) => memo.id);
}
