// The one wiring table: every event the page handles comes through here.
// One listener per event type on the root finds its control by `data-action`
// or its card by class, calls that concern's action, and renders once when
// the action (and the command it awaited) is done. An action that resolves
// to false changed nothing, and nothing is redrawn.

import { followDragPointer, stopFollowing } from "./autoscroll.js";
import { copyMemo } from "./copy.js";
import { dropOnCard, endDrag, markDropTarget, startDrag } from "./drag.js";
import { closeEditor, openMemoEditor, openNewMemo, pickDraftColor, saveDraft } from "./editor.js";
import { onKeyAhead, routeTyping } from "./host.js";
import { editorKeyAction, globalKeyAction } from "./keyboard.js";
import { closeMenu, openMenuByKey, recolorMemo, togglePinned, toggleMenu } from "./menu.js";
import { boardGeometry, pageMarkup, render, renderBoardWindow, renderCount } from "./render.js";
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
  // A swatch that has the focus and a click with no pointer (Enter, Space)
  // is a pick by key: the focus stays on the palette.
  "pick-draft-color": {
    run: (control, event) =>
      pickDraftColor(control.getAttribute("data-color"), {
        byKey: event.detail === 0 && control.ownerDocument.activeElement === control,
      }),
  },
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

// A context menu from the keyboard (Shift+F10, the Menu key) opens the
// card menu; a right click opens the editor. The key-down comes first and
// may already have opened the menu. Any other key or a mouse press since
// then means the context menu is not that key's: a right click soon after
// Shift+F10 still opens the editor.
let menuKeyAt = -Infinity;
function onContextMenu(root, event) {
  const card = cardOf(root, event.target);
  if (!card) return;
  event.preventDefault();
  const fromKeyboard = event.timeStamp - menuKeyAt < 1000;
  if (fromKeyboard) {
    if (state.openMenuId !== id(card)) perform(() => openMenuByKey(id(card)));
    return;
  }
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
  menuKeyAt = -Infinity;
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

// What a key-down was aimed at, for the key table.
function keyTarget(root, target) {
  if (!(target instanceof Element) || !root.contains(target)) return { kind: "other" };
  const menu = target.closest(".memo-menu");
  if (menu) return { kind: "menu", itemCount: menu.querySelectorAll('[role^="menuitem"]').length };
  if (target.id === "memo-search") return { kind: "search" };
  if (target.matches(".editor-color-grid .color-swatch")) return { kind: "palette", color: state.draftColor };
  if (target.classList.contains("memo-card")) return { kind: "card", id: id(target) };
  return { kind: "other" };
}

// While the editor is open Tab and Shift+Tab go round its own controls.
function trapEditorTab(root, event) {
  const modal = root.querySelector(".editor-modal");
  if (!modal) return;
  const stops = [...modal.querySelectorAll("button, input, textarea")].filter((el) => el.tabIndex >= 0);
  if (stops.length === 0) return;
  const at = stops.indexOf(event.target);
  let next = null;
  if (at < 0) next = event.shiftKey ? stops[stops.length - 1] : stops[0];
  else if (event.shiftKey && at === 0) next = stops[stops.length - 1];
  else if (!event.shiftKey && at === stops.length - 1) next = stops[0];
  if (next) {
    event.preventDefault();
    next.focus();
  }
}

// An input method may end its composition on Enter by committing the text
// and passing the Enter on as a plain key (ibus under WebKitGTK): the page
// sees compositionend and then a key-down that does not say it composed.
// Such an Enter ended the word and does nothing more. An Enter that was
// itself the composing key (Chromium) came before the compositionend.
let compositionEndedAt = -Infinity;
let lastKeyDown = { key: "", at: -Infinity };
const composedEnterWindowMs = 300;

function endsComposition(event) {
  return (
    event.key === "Enter" &&
    compositionEndedAt > lastKeyDown.at &&
    lastKeyDown.key !== "Enter" &&
    event.timeStamp - compositionEndedAt < composedEnterWindowMs
  );
}

function onKeyDown(root, event) {
  const menuKey = event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);
  if (menuKey) menuKeyAt = event.timeStamp;
  else if (event.key !== "Shift") menuKeyAt = -Infinity;
  const composedEnter = endsComposition(event);
  lastKeyDown = { key: event.key, at: event.timeStamp };
  if (event.defaultPrevented || composedEnter) return;
  if (event.key === "Tab" && state.editorOpen) {
    trapEditorTab(root, event);
    return;
  }
  const where = keyTarget(root, event.target);
  const board = where.kind === "card" || where.kind === "search" || event.ctrlKey || event.metaKey ? boardGeometry() : null;
  const action = globalKeyAction(event, where, board);
  if (!action) return;
  if (typeof action === "function") {
    event.preventDefault();
    perform(action);
    return;
  }
  if (action.card !== undefined) {
    event.preventDefault();
    perform(() => cardClick(action.card));
    return;
  }
  const search = root.querySelector("#memo-search");
  if (action.focus === "search") {
    // The key itself goes on to the field that now has the focus, so the
    // character lands there (an input method's composition too).
    focusSearchAtEnd(search);
  } else if (action.focus === "search-select") {
    event.preventDefault();
    search.focus();
    search.select();
  } else if (action.focus === "first-card") {
    const first = board.visible[0];
    if (!first) return;
    event.preventDefault();
    perform(() => {
      state.focusedId = first.id;
      state.anchorId = first.id;
      state.boardFocused = true;
      state.revealFocus = true;
    });
  }
}

function focusSearchAtEnd(search) {
  search.focus();
  const end = search.value.length;
  search.setSelectionRange(end, end);
}

// A host whose input method sees only keys aimed at text fields holds the
// character keys typed on a card and asks first (see host.js): the key is
// then the same key-down that onKeyDown would have read, and when it is
// one for the search field the focus goes there before the key arrives.
let typingRouted = false;
function routeTypingFor(target) {
  const onCard = target instanceof Element && target.classList.contains("memo-card");
  if (onCard === typingRouted) return;
  typingRouted = onCard;
  routeTyping(onCard);
}

function onKeyAheadOf(root, key) {
  const target = root.ownerDocument.activeElement;
  const where = keyTarget(root, target);
  if (where.kind !== "card") return;
  const event = { key, target, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false };
  if (globalKeyAction(event, where, boardGeometry())?.focus === "search") {
    focusSearchAtEnd(root.querySelector("#memo-search"));
  }
}

// The focus follows the memo: the state learns where it went, so that the
// next render can put it back on the same memo's card.
function onFocusIn(root, event) {
  const target = event.target;
  routeTypingFor(target);
  if (!(target instanceof Element)) return;
  if (target.classList.contains("memo-card") && root.contains(target)) {
    // The board's Tab stop is the last focused card, also when the focus
    // came without a render (a click that has not been answered yet).
    if (target.tabIndex !== 0) {
      for (const stop of root.querySelectorAll('.memo-card[tabindex="0"]')) stop.tabIndex = -1;
      target.tabIndex = 0;
    }
    state.focusedId = id(target);
    state.boardFocused = true;
    if (state.openMenuId !== state.focusedId) state.menuFocus = -1;
    return;
  }
  const menu = target.closest(".memo-menu");
  if (menu) {
    state.menuFocus = [...menu.querySelectorAll('[role^="menuitem"]')].indexOf(target);
    return;
  }
  state.menuFocus = -1;
  state.boardFocused = false;
  if (target.id === "memo-title" || target.id === "memo-editor") state.paletteKeyFocus = false;
}

// A card that loses the focus to nothing while it stays in the document
// was left by the user (a click on the background); one that was taken out
// by a render keeps the focus on its memo until the render puts it back.
function onFocusOut(root, event) {
  const target = event.target;
  if (event.relatedTarget !== null || !(target instanceof Element) || !target.classList.contains("memo-card")) return;
  setTimeout(() => {
    const active = target.ownerDocument.activeElement;
    routeTypingFor(active);
    if (target.isConnected && (active === null || active === target.ownerDocument.body) && state.focusedId === id(target)) {
      state.boardFocused = false;
    }
  }, 0);
}

export function installWiring(root, doc, win) {
  // For the browser tests: the whole page drawn from scratch from the
  // current state, which the patched document must equal, and how many
  // renders have run.
  // Where the focus should be, by the rules, for the same tests.
  const focusRule = () => ({
    focusedId: state.focusedId,
    boardFocused: state.boardFocused,
    menuFocus: state.menuFocus,
    editorOpen: state.editorOpen,
  });
  win.__wendleBoard = Object.freeze({ referenceMarkup: pageMarkup, renderCount, focusRule });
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
  win.addEventListener("keydown", (event) => onKeyDown(root, event));
  root.addEventListener("focusin", (event) => onFocusIn(root, event));
  root.addEventListener("focusout", (event) => onFocusOut(root, event));
  root.addEventListener("compositionend", (event) => {
    compositionEndedAt = event.timeStamp;
  });
  onKeyAhead((key) => onKeyAheadOf(root, key));
}
