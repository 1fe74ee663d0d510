// Reordering non-pinned cards by dragging one onto another.
// Not wired yet: cards render draggable="true" but a drop changes nothing.

export function bindGridDrag(_grid) {}

export function bindCardDrag(_card, _id) {}

export async function dropOnCard(_targetId) {}
