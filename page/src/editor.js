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
}

// A right click on a card; the card's menu closes even when its memo is gone.
export function openMemoEditor(id) {
  state.openMenuId = null;
  const memo = findMemo(id);
  if (!memo) return;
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

export function pickDraftColor(color) {
  state.draftColor = color;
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
