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
  return listKeysOf(run).keys;
}

// The keys of `run` and whether its ids were all unique (then the keys of
// any part of it are simply its ids). Told by the loop that makes the keys:
// a second pass over a long list, a callback per memo, was enough to send
// that callback into the engine's optimising tiers at start-up.
export function listKeysOf(run) {
  const keys = new Array(run.length);
  const seen = new Map();
  let unique = true;
  for (let i = 0; i < run.length; i += 1) {
    const id = String(run[i].id);
    const count = seen.get(id) ?? 0;
    seen.set(id, count + 1);
    if (count === 0) {
      keys[i] = id;
    } else {
      keys[i] = `${id}\u0000${count}`;
      unique = false;
    }
  }
  return { keys, unique };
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
// openMenuId, dragOverId, draggedId, focusedId). `first` is the place of
// the run's first card among the `count` cards the search leaves, and
// `stopKey` the key of the card that is the board's Tab stop (null: the
// run's first card). A dragged card that leaves the run stays in the
// document, hidden, until its drag is over: the drag's events go to it. A
// focused card that leaves the run but not `allKeys` (the keys of every card
// the search leaves; null when the run is all of them) stays too, parked out
// of the grid's flow, so that the focus stays on its memo while the
// windowed board scrolls away from it.
export function patchCards(grid, run, keys, marks, first = 1, count = run.length, stopKey = null, allKeys = null) {
  const wanted = new Set(keys);
  const active = grid.ownerDocument.activeElement;
  for (const [key, entry] of entries) {
    if (wanted.has(key)) continue;
    if (marks.draggedId !== null && entry.memo.id === marks.draggedId) {
      entry.el.hidden = true;
      continue;
    }
    if (allKeys !== null && entry.el === active && entry.el.isConnected && allKeys.includes(key)) {
      if (!entry.el.hasAttribute("data-parked")) entry.el.setAttribute("data-parked", "true");
      continue;
    }
    entry.el.remove();
    entries.delete(key);
  }

  const changed = [];
  let markup = "";
  const stop = stopKey !== null && wanted.has(stopKey) ? stopKey : keys[0];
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
    markup += renderCard(memo, selected, menuOpen, dropTarget, first + i, count, keys[i] === stop);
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

  // Places, the set's size and the Tab stop change with cards elsewhere;
  // they are set on the kept cards rather than drawing them again.
  const size = String(count);
  let cursor = grid.firstElementChild;
  for (let i = 0; i < keys.length; i += 1) {
    const key = keys[i];
    const el = entries.get(key).el;
    if (el.hidden) el.hidden = false;
    if (el.hasAttribute("data-parked")) el.removeAttribute("data-parked");
    const place = String(first + i);
    if (el.getAttribute("aria-posinset") !== place) el.setAttribute("aria-posinset", place);
    if (el.getAttribute("aria-setsize") !== size) el.setAttribute("aria-setsize", size);
    const tabIndex = key === stop ? "0" : "-1";
    if (el.getAttribute("tabindex") !== tabIndex) el.setAttribute("tabindex", tabIndex);
    while (cursor !== null && cursor !== el && (cursor.hidden || cursor.hasAttribute("data-parked"))) {
      cursor = cursor.nextElementSibling;
    }
    if (el === cursor) cursor = cursor.nextElementSibling;
    else grid.insertBefore(el, cursor);
  }
}
