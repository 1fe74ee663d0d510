// The memo editor: a modal over the board holding a draft that is sent with
// save_memo. The draft lives only here until a save succeeds.

import { runMemoCommand } from "./commands.js";
import { messages } from "./messages.js";
import { colorPalette, defaultColorId, paletteEntry } from "./palette.js";
import { render } from "./render.js";
import { findMemo, state } from "./state.js";
import { escapeHtml } from "./text.js";

export function renderEditor(memo, draftTitle, draftContent, draftColor) {
  const accent = paletteEntry(draftColor).accent;
  const swatches = colorPalette
    .map(
      (entry) =>
        `<button class="color-swatch${draftColor === entry.id ? " is-active" : ""}" data-action="pick-draft-color" data-color="${entry.id}" title="${entry.label}" style="--swatch-color: ${entry.accent};"></button>`,
    )
    .join("");
  const useCount = memo ? `${messages.useCountPrefix}${Number(memo.use_count) || 0}${messages.useCountSuffix}` : "";
  // The parser drops one line feed right after <textarea>; the extra one
  // keeps a draft that starts with a line feed intact.
  return `<div class="modal-backdrop" data-action="close-editor">
<section class="editor-modal">
<div class="editor-header"><div><p class="eyebrow">${messages.editorEyebrow}</p><h2>${memo ? messages.editorEditHeading : messages.editorNewHeading}</h2></div><button class="ghost-button" data-action="close-editor">${messages.close}</button></div>
<div class="editor-fields">
<label class="editor-label" for="memo-title">${messages.titleLabel}</label>
<input id="memo-title" class="editor-input" placeholder="${messages.titlePlaceholder}" value="${escapeHtml(draftTitle)}" style="--memo-accent: ${accent};">
<label class="editor-label">${messages.colorLabel}</label>
<div class="editor-color-grid">${swatches}</div>
<label class="editor-label" for="memo-editor">${messages.contentLabel}</label>
<textarea id="memo-editor" class="editor-textarea" placeholder="${messages.contentPlaceholder}" style="--memo-accent: ${accent};">
${escapeHtml(draftContent)}</textarea>
</div>
<div class="editor-actions"><p class="editor-hint">${messages.editorHint}${useCount}</p><button class="primary-button" data-action="save-editor">${messages.save}</button></div>
</section>
</div>`;
}

export function openNewMemo() {
  state.editorOpen = true;
  state.editingMemoId = null;
  state.draftTitle = "";
  state.draftContent = "";
  state.draftColor = defaultColorId;
  state.openMenuId = null;
  render();
}

export function openMemoEditor(id) {
  const memo = findMemo(id);
  if (!memo) return;
  state.editorOpen = true;
  state.editingMemoId = memo.id;
  state.draftTitle = memo.title;
  state.draftContent = memo.content;
  state.draftColor = memo.color;
  state.openMenuId = null;
  render();
}

export function closeEditor() {
  state.editorOpen = false;
  state.editingMemoId = null;
  state.draftTitle = "";
  state.draftContent = "";
  state.draftColor = defaultColorId;
  render();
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
    if (closeAfterSave) {
      closeEditor();
      return;
    }
  }
  render();
}

// Where the content field's caret stood before a render, so that a reply
// arriving while the user types there does not move it.
export function captureEditorCaret() {
  const field = document.getElementById("memo-editor");
  if (!field || document.activeElement !== field) return null;
  return { start: field.selectionStart, end: field.selectionEnd };
}

export function bindEditorHandlers(root, caret) {
  for (const element of root.querySelectorAll('[data-action="close-editor"]')) {
    element.addEventListener("click", (event) => {
      // Clicks inside the modal bubble up to the backdrop; only a click on
      // the backdrop itself or on the close button closes, and the close
      // button's click closes once, not again when it reaches the backdrop.
      if (event.target === element) closeEditor();
    });
  }
  root.querySelector('[data-action="save-editor"]')?.addEventListener("click", () => {
    saveDraft({ closeAfterSave: true });
  });
  const titleField = root.querySelector("#memo-title");
  titleField?.addEventListener("input", () => {
    state.draftTitle = titleField.value;
  });
  for (const swatch of root.querySelectorAll('[data-action="pick-draft-color"]')) {
    swatch.addEventListener("click", () => {
      state.draftColor = swatch.getAttribute("data-color");
      render();
    });
  }
  const contentField = root.querySelector("#memo-editor");
  if (contentField) {
    contentField.addEventListener("input", () => {
      state.draftContent = contentField.value;
    });
    contentField.focus();
    const end = contentField.value.length;
    contentField.setSelectionRange(caret?.start ?? end, caret?.end ?? end);
  }
  bindEditorShortcuts(titleField, contentField);
}

export function bindEditorShortcuts(...fields) {
  for (const field of fields) {
    field?.addEventListener("keydown", (event) => {
      if (!(event.metaKey || event.ctrlKey)) return;
      if (event.key === "s" || event.key === "S") {
        event.preventDefault();
        saveDraft({ closeAfterSave: false });
      } else if (event.key === "Enter") {
        event.preventDefault();
        saveDraft({ closeAfterSave: true });
      }
    });
  }
}
