// The one wiring table: every event the page handles comes through here.
// One listener per event type on the root finds its control by `data-action`
// or its card by class, calls that concern's action, and renders once when
// the action (and the command it awaited) is done. An action that resolves
// to false changed nothing, and nothing is redrawn.

import { followDragPointer, stopFollowing } from "./autoscroll.js";
import { copyMemo } from "./copy.js";
import { dropOnCard, endDrag, markDropTarget, startDrag } from "./drag.js";
import { closeEditor, openMemoEditor, openNewMemo, pickDraftColor, saveDraft } from "./editor.js";
import { editorKeyAction, globalKeyAction } from "./keyboard.js";
import { closeMenu, recolorMemo, togglePinned, toggleMenu } from "./menu.js";
import { pageMarkup, render, renderBoardWindow, renderCount } from "./render.js";
import {
  cancelLongPress,
  clearSelection,
  deleteByIds,
  deleteSelection,
  moveSelection,
  startLongPress,
  toggleCardSelection,
  toggleSelectionMode,
} from "./selection.js";
import { state } from "./state.js";

const id = (control) => control.getAttribute("data-id");

// Clicks on controls, by `data-action`. `own` marks the controls that keep
// their click from the card under them and from the document (so no copy,
// no selection, no outside-click close of the menu).
const clickActions = {
  create: { run: () => openNewMemo() },
  "toggle-menu": { own: true, run: (control) => toggleMenu(id(control)) },
  "toggle-pin": { own: true, run: (control) => togglePinned(id(control)) },
  "pick-color": { own: true, run: (control) => recolorMemo(id(control), control.getAttribute("data-color")) },
  "delete-one": { own: true, run: (control) => deleteByIds([id(control)]) },
  "toggle-selection-mode": { run: () => toggleSelectionMode() },
  "move-selected-up": { run: () => moveSelection("up") },
  "move-selected-down": { run: () => moveSelection("down") },
  "clear-selection": { run: () => clearSelection() },
  "delete-selected": { run: () => deleteSelection() },
  // Clicks inside the modal bubble up to the backdrop; only a click on the
  // backdrop itself or on the close button closes.
  "close-editor": {
    run: (control, event) => {
      if (event.target !== control) return false;
      return closeEditor();
    },
  },
  "save-editor": { run: () => saveDraft({ closeAfterSave: true }) },
  "pick-draft-color": { run: (control) => pickDraftColor(control.getAttribute("data-color")) },
};

// A card click anywhere but on a control: the click that ends a long press
// is consumed, in selection mode a click selects, otherwise it copies.
function cardClick(cardId) {
  if (state.swallowClickId === cardId) {
    state.swallowClickId = null;
    return undefined;
  }
  if (state.selectionMode) return toggleCardSelection(cardId);
  return copyMemo(cardId);
}

// Runs an action and renders when it is done, unless it changed nothing. An
// action without a command renders at once, inside its event.
export function perform(action) {
  const result = action();
  if (result instanceof Promise) {
    return result.then((outcome) => {
      if (outcome !== false) render();
    });
  }
  if (result !== false) render();
  return undefined;
}

function cardOf(root, target) {
  const card = target instanceof Element ? target.closest(".memo-card") : null;
  return card && root.contains(card) ? card : null;
}

function gridOf(target) {
  return target instanceof Element ? target.closest(".memo-grid") : null;
}

function onClick(root, event) {
  const target = event.target;
  const control = target instanceof Element ? target.closest("[data-action]") : null;
  if (control && root.contains(control)) {
    const entry = clickActions[control.getAttribute("data-action")];
    if (entry) {
      if (entry.own) event.stopPropagation();
      perform(() => entry.run(control, event));
      return;
    }
  }
  const card = cardOf(root, target);
  if (card) perform(() => cardClick(id(card)));
}

function onContextMenu(root, event) {
  const card = cardOf(root, event.target);
  if (!card) return;
  event.preventDefault();
  perform(() => openMemoEditor(id(card)));
}

// Typing: the search filters on every keystroke; the editor's fields only
// follow into the draft, with no redraw.
function onInput(event) {
  const field = event.target;
  if (field.id === "memo-search") {
    state.searchQuery = field.value;
    render();
  } else if (field.id === "memo-title") {
    state.draftTitle = field.value;
  } else if (field.id === "memo-editor") {
    state.draftContent = field.value;
  }
}

function onFieldKey(event) {
  const field = event.target;
  if (field.id !== "memo-title" && field.id !== "memo-editor") return;
  const save = editorKeyAction(event);
  if (!save) return;
  event.preventDefault();
  perform(() => saveDraft(save));
}

// Long press: a press on a card starts it; releasing or leaving the card
// (the pointer going to anything outside it) cancels.
function onMouseDown(root, event) {
  const card = cardOf(root, event.target);
  if (card) perform(() => startLongPress(event.button, id(card)));
}

function onMouseUp(root, event) {
  const card = cardOf(root, event.target);
  if (card) cancelLongPress(id(card));
}

function onMouseOut(root, event) {
  const card = cardOf(root, event.target);
  if (card && !(event.relatedTarget instanceof Node && card.contains(event.relatedTarget))) cancelLongPress(id(card));
}

// Dragging: bookkeeping and marks without a redraw; the drop renders.
function onDragStart(root, event) {
  const card = cardOf(root, event.target);
  if (!card) return;
  cancelLongPress(id(card));
  startDrag(event, card, id(card));
}

// The whole grid accepts a drop while a drag is on; near the board's edges
// the board scrolls under the dragged card.
function onDragOver(root, event) {
  if (state.draggedId === null) return;
  const board = root.querySelector(".memo-board");
  if (board) followDragPointer(board, event.clientY, renderBoardWindow);
  const grid = gridOf(event.target);
  if (!grid) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "move";
  const card = cardOf(root, event.target);
  if (card) markDropTarget(grid, card, id(card));
}

function onDrop(root, event) {
  stopFollowing();
  if (!gridOf(event.target)) return;
  event.preventDefault();
  const card = cardOf(root, event.target);
  if (card) perform(() => dropOnCard(id(card)));
}

export function installWiring(root, doc, win) {
  // For the browser tests: the whole page drawn from scratch from the
  // current state, which the patched document must equal, and how many
  // renders have run.
  win.__wendleBoard = Object.freeze({ referenceMarkup: pageMarkup, renderCount });
  root.addEventListener("click", (event) => onClick(root, event));
  root.addEventListener("contextmenu", (event) => onContextMenu(root, event));
  root.addEventListener("input", onInput);
  root.addEventListener("keydown", onFieldKey);
  root.addEventListener("mousedown", (event) => onMouseDown(root, event));
  root.addEventListener("mouseup", (event) => onMouseUp(root, event));
  root.addEventListener("mouseout", (event) => onMouseOut(root, event));
  root.addEventListener("dragstart", (event) => onDragStart(root, event));
  root.addEventListener("dragover", (event) => onDragOver(root, event));
  root.addEventListener("dragend", () => {
    stopFollowing();
    endDrag(doc);
  });
  // Scrolling and resizing change which cards are near the viewport.
  root.addEventListener(
    "scroll",
    (event) => {
      if (event.target instanceof Element && event.target.classList.contains("memo-board")) renderBoardWindow();
    },
    { capture: true, passive: true },
  );
  win.addEventListener("resize", () => renderBoardWindow());
  root.addEventListener("drop", (event) => onDrop(root, event));

  // A click outside every menu and menu button closes the open menu; the
  // root's listener (card clicks) has run before this one.
  doc.addEventListener("click", (event) => {
    const target = event.target;
    if (target instanceof Element && target.closest('[data-action="toggle-menu"], [data-menu-root="true"]')) return;
    perform(closeMenu);
  });
  win.addEventListener("keydown", (event) => {
    const action = globalKeyAction(event);
    if (!action) return;
    event.preventDefault();
    perform(action);
  });
}
