// While a card is dragged near the board's top or bottom edge (or past it),
// the board scrolls, faster the closer the pointer and the longer it stays,
// so that a card can be dropped anywhere in a long list.

const edgeZone = 64;
const baseSpeed = 18; // px a step at the very edge

let board = null;
let afterScroll = null;
let pointerY = null;
let timer = 0;
let since = 0;
// A timer rather than animation frames: some engines hold frames back while
// a drag is in progress, and the board must keep moving.
const stepMs = 16;

function step() {
  timer = 0;
  const now = performance.now();
  if (board === null || pointerY === null || !board.isConnected) return;
  const rect = board.getBoundingClientRect();
  const zone = Math.min(edgeZone, rect.height / 4);
  let depth = 0;
  if (pointerY < rect.top + zone) depth = -Math.min(1, (rect.top + zone - pointerY) / zone);
  else if (pointerY > rect.bottom - zone) depth = Math.min(1, (pointerY - (rect.bottom - zone)) / zone);
  if (depth === 0) {
    since = 0;
    return;
  }
  if (since === 0) since = now;
  // Held at the edge, the speed grows to cross thousands of cards in
  // seconds rather than minutes.
  // Never more than most of a screen a step, so the next rows are always
  // drawn in time; they are drawn right after each step.
  const boost = Math.min(40, 1 + (now - since) / 400);
  board.scrollTop += Math.max(-0.8 * rect.height, Math.min(0.8 * rect.height, depth * baseSpeed * boost));
  afterScroll?.();
  timer = setTimeout(step, stepMs);
}

// `scrolled` runs right after each step of scrolling.
export function followDragPointer(boardElement, clientY, scrolled) {
  board = boardElement;
  afterScroll = scrolled;
  pointerY = clientY;
  if (timer === 0) timer = setTimeout(step, stepMs);
}

export function stopFollowing() {
  pointerY = null;
  since = 0;
  if (timer !== 0) clearTimeout(timer);
  timer = 0;
}
