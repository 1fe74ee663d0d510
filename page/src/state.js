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
  pressTimers: new Map(),
  swallowClickId: null,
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
