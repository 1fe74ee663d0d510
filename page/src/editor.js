// The memo editor's actions: open, close, pick a colour, save. The draft
// lives only in the view state until a save succeeds.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { defaultColorId } from "./palette.js";
import { findMemo, state } from "./state.js";

// Also while the editor is open (Ctrl+N): the draft is replaced without a
// question.
export function openNewMemo() {
  state.editorOpen = true;
  state.editingMemoId = null;
  state.draftTitle = "";
  state.draftContent = "";
  state.draftColor = defaultColorId;
  state.openMenuId = null;
  state.menuFocus = -1;
  state.editorReturnId = null;
  state.paletteKeyFocus = false;
}

// A right click on a card; the card's menu closes even when its memo is gone.
// The focus goes back to the card when the editor closes.
export function openMemoEditor(id) {
  state.openMenuId = null;
  state.menuFocus = -1;
  const memo = findMemo(id);
  if (!memo) return;
  state.editorReturnId = memo.id;
  state.paletteKeyFocus = false;
  state.editorOpen = true;
  state.editingMemoId = memo.id;
  state.draftTitle = memo.title;
  state.draftContent = memo.content;
  state.draftColor = memo.color;
}

export function closeEditor() {
  state.editorOpen = false;
  state.editingMemoId = null;
  state.draftTitle = "";
  state.draftContent = "";
  state.draftColor = defaultColorId;
}

// A pick by pointer moves the focus to the content field; a pick by key
// keeps it on the palette.
export function pickDraftColor(color, { byKey = false } = {}) {
  state.draftColor = color;
  state.paletteKeyFocus = byKey;
}

// The texts go as typed: the back end trims and checks them.
export async function saveDraft({ closeAfterSave }) {
  const titleField = document.getElementById("memo-title");
  const contentField = document.getElementById("memo-editor");
  const payload = {
    id: state.editingMemoId,
    title: titleField ? titleField.value : state.draftTitle,
    content: contentField ? contentField.value : state.draftContent,
    color: state.draftColor,
  };
  const isEdit = state.editingMemoId !== null;
  const saved = await runMemoCommand(
    "save_memo",
    { payload },
    { success: isEdit ? messages.memoUpdated : messages.memoCreated, failurePrefix: messages.saveFailed },
  );
  if (saved) {
    state.openMenuId = null;
    if (closeAfterSave) closeEditor();
  }
}
