// The cards in the grid, keyed by memo id. A card element is rebuilt only
// when what it shows changed (its memo, or its selected, menu or drop-target
// state); otherwise it is kept, and moved, added or removed to follow the
// list. A rebuilt card keeps its element, so a card under the pointer keeps
// its hover state and a dragged card stays the drag's source.

import { renderCard } from "./cards.js";

// key -> { el, memo, selected, menuOpen, dropTarget }
const entries = new Map();
let template = null;

export function forgetCards() {
  entries.clear();
}

export function cardElement(key) {
  return entries.get(key)?.el ?? null;
}

export function sameMemo(a, b) {
  return (
    a === b ||
    (a.id === b.id &&
      a.title === b.title &&
      a.content === b.content &&
      a.color === b.color &&
      a.pinned === b.pinned &&
      a.updated_at === b.updated_at)
  );
}

// Ids are unique in any list the back end writes; a repeated one (a
// hand-edited file) still gets a card of its own.
export function keysOf(run) {
  const keys = new Array(run.length);
  const seen = new Map();
  for (let i = 0; i < run.length; i += 1) {
    const id = String(run[i].id);
    const count = seen.get(id) ?? 0;
    seen.set(id, count + 1);
    keys[i] = count === 0 ? id : `${id}\u0000${count}`;
  }
  return keys;
}

// Takes the attributes and children of `fresh` into `el`.
function adopt(el, fresh) {
  for (const name of el.getAttributeNames()) {
    if (!fresh.hasAttribute(name)) el.removeAttribute(name);
  }
  for (const name of fresh.getAttributeNames()) {
    const value = fresh.getAttribute(name);
    if (el.getAttribute(name) !== value) el.setAttribute(name, value);
  }
  el.replaceChildren(...fresh.childNodes);
}

// Makes `grid` show exactly the cards of `run` (whose keys are `keys`), in
// its order. `marks` is the view state the cards show (selectedIds,
// openMenuId, dragOverId, draggedId). A dragged card that leaves the run
// stays in the document, hidden, until its drag is over: the drag's events
// go to it.
export function patchCards(grid, run, keys, marks) {
  const wanted = new Set(keys);
  for (const [key, entry] of entries) {
    if (wanted.has(key)) continue;
    if (marks.draggedId !== null && entry.memo.id === marks.draggedId) {
      entry.el.hidden = true;
      continue;
    }
    entry.el.remove();
    entries.delete(key);
  }

  const changed = [];
  let markup = "";
  for (let i = 0; i < run.length; i += 1) {
    const memo = run[i];
    const selected = marks.selectedIds.has(memo.id);
    const menuOpen = marks.openMenuId === memo.id;
    const dropTarget = marks.dragOverId === memo.id;
    let entry = entries.get(keys[i]);
    if (
      entry &&
      entry.selected === selected &&
      entry.menuOpen === menuOpen &&
      entry.dropTarget === dropTarget &&
      sameMemo(entry.memo, memo)
    ) {
      entry.memo = memo;
      continue;
    }
    if (!entry) {
      entry = { el: null };
      entries.set(keys[i], entry);
    }
    Object.assign(entry, { memo, selected, menuOpen, dropTarget });
    changed.push(entry);
    markup += renderCard(memo, selected, menuOpen, dropTarget);
  }

  if (changed.length > 0) {
    // One parse for every card that is new or changed.
    template ??= grid.ownerDocument.createElement("template");
    template.innerHTML = markup;
    const built = [...template.content.children];
    template.innerHTML = "";
    for (let i = 0; i < changed.length; i += 1) {
      const entry = changed[i];
      if (entry.el === null) {
        entry.el = built[i];
      } else {
        adopt(entry.el, built[i]);
        // The drag mark is set on the element, never drawn.
        if (entry.memo.id === marks.draggedId) entry.el.classList.add("is-dragging");
      }
    }
  }

  let cursor = grid.firstElementChild;
  for (const key of keys) {
    const el = entries.get(key).el;
    if (el.hidden) el.hidden = false;
    while (cursor !== null && cursor !== el && cursor.hidden) cursor = cursor.nextElementSibling;
    if (el === cursor) cursor = cursor.nextElementSibling;
    else grid.insertBefore(el, cursor);
  }
}
