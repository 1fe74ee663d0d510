// The memo editor's markup: a modal over the board. Pure text, drawn by
// render() while the editor is open.

import { messages } from "./messages.js";
import { colorPalette, paletteEntry } from "./palette.js";
import { escapeHtml } from "./text.js";

export function renderEditor(memo, draftTitle, draftContent, draftColor) {
  const fieldStyle = fieldAccentStyle(draftColor);
  // One Tab stop for the palette: the active swatch, else the first; the
  // arrow keys move among the rest.
  const stop = Math.max(0, colorPalette.findIndex((entry) => entry.id === draftColor));
  const swatches = colorPalette
    .map(
      (entry, i) =>
        `<button class="color-swatch${draftColor === entry.id ? " is-active" : ""}" data-action="pick-draft-color" data-color="${entry.id}" title="${entry.label}" style="--swatch-color: ${entry.accent};" role="radio" aria-checked="${draftColor === entry.id ? "true" : "false"}" aria-label="${entry.label}" tabindex="${i === stop ? "0" : "-1"}"></button>`,
    )
    .join("");
  const useCount = editorUseCount(memo);
  // The parser drops one line feed right after <textarea>; the extra one
  // keeps a draft that starts with a line feed intact.
  return `<div class="modal-backdrop" data-action="close-editor">
<section class="editor-modal" role="dialog" aria-modal="true" aria-labelledby="editor-heading">
<div class="editor-header"><div><p class="eyebrow">${messages.editorEyebrow}</p><h2 id="editor-heading">${editorHeading(memo)}</h2></div><button class="ghost-button" data-action="close-editor">${messages.close}</button></div>
<div class="editor-fields">
<label class="editor-label" for="memo-title">${messages.titleLabel}</label>
<input id="memo-title" class="editor-input" placeholder="${messages.titlePlaceholder}" value="${escapeHtml(draftTitle)}" style="${fieldStyle}">
<label class="editor-label">${messages.colorLabel}</label>
<div class="editor-color-grid" role="radiogroup" aria-label="${messages.colorLabel}">${swatches}</div>
<label class="editor-label" for="memo-editor">${messages.contentLabel}</label>
<textarea id="memo-editor" class="editor-textarea" placeholder="${messages.contentPlaceholder}" style="${fieldStyle}">
${escapeHtml(draftContent)}</textarea>
</div>
<div class="editor-actions"><p class="editor-hint">${messages.editorHint}${useCount}</p><button class="primary-button" data-action="save-editor">${messages.save}</button></div>
</section>
</div>`;
}

export function editorHeading(memo) {
  return memo ? messages.editorEditHeading : messages.editorNewHeading;
}

export function editorUseCount(memo) {
  return memo ? `${messages.useCountPrefix}${Number(memo.use_count) || 0}${messages.useCountSuffix}` : "";
}

export function fieldAccentStyle(draftColor) {
  return `--memo-accent: ${paletteEntry(draftColor).accent};`;
}
