// The windowed board: once the list is long, only the rows of cards near the
// board's viewport are in the document, between a padding above and below
// that stands for the rows left out, so the scroll bar and the scroll
// position still stand for the whole list.
//
// Rows are laid out as the stylesheet's grid lays them out: as many columns
// of at least 220px as fit, 14px apart, each row as tall as its tallest
// card. A card's height is measured once it has been in the document, and
// estimated until then from the cards measured so far (a card's height
// depends on its preview's line count and its title's). Wherever a
// measurement corrects an estimate, the scroll position is moved with it,
// so the rows on screen never jump.

export const windowThreshold = 200;
const minColumnWidth = 220;
const columnGap = 14;
const rowGap = 14;

// key -> { memo, height }: measured heights in the current layout.
const measured = new Map();
// Widths of single characters in the title font, by UTF-16 code unit, in
// pages of 256 units made when one of their units is first measured (-1:
// not measured yet; a table of every unit would hold 256 KiB for the few
// pages that titles use), and of characters outside the basic plane by
// text. A title's width is taken as the sum of its characters': measuring
// every title of a long list as a whole costs most of the first render,
// and the result is an estimate either way (wrapping follows words, and
// drawn cards are measured).
let unitWidths = [];
const pairWidths = new Map();
let canvas = null;

let layout = null; // { key, columns, tops, heights, total, visible, version }
let metrics = null; // per layout key: styles read from a drawn card
let bases = [0, null, null]; // height of a card with a one-line title, by preview line count
let dirty = true;
let range = null; // { first, last, version }: the rows in the document

export function resetWindow() {
  range = null;
}

// A line that holds anything but white space, through the end of its line.
const filledLine = /\S[^\n]*/g;

// The number of lines the card's preview shows (previewLines in text.js:
// the non-blank lines, at most two; "내용 없음" takes one line too). Counted
// without splitting the content: at start-up this runs for every memo of the
// list, and the split, its callbacks and their arrays made that loop hot
// enough for the engine's optimising compilers, whose memory stays.
export function previewLineCount(content) {
  const text = String(content ?? "");
  filledLine.lastIndex = 0;
  let count = 0;
  while (count < 2 && filledLine.test(text)) count += 1;
  return Math.max(1, count);
}

function columnsFor(width, narrow) {
  if (narrow) return 1;
  return Math.max(1, Math.floor((width + columnGap) / (minColumnWidth + columnGap)));
}

function measureChar(text) {
  if (canvas === null) canvas = document.createElement("canvas").getContext("2d");
  if (canvas.font !== metrics.titleFont) canvas.font = metrics.titleFont;
  return canvas.measureText(text).width;
}

function textWidth(text) {
  let width = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
    if (unit >= 0xd800 && unit < 0xdc00 && next >= 0xdc00 && next < 0xe000) {
      const pair = text.slice(i, i + 2);
      let pairWidth = pairWidths.get(pair);
      if (pairWidth === undefined) {
        pairWidth = measureChar(pair);
        pairWidths.set(pair, pairWidth);
      }
      width += pairWidth;
      i += 1;
      continue;
    }
    const widths = unitWidths[unit >> 8] ?? (unitWidths[unit >> 8] = new Float32Array(256).fill(-1));
    let unitWidth = widths[unit & 0xff];
    if (unitWidth < 0) {
      unitWidth = measureChar(text[i]);
      widths[unit & 0xff] = unitWidth;
    }
    width += unitWidth;
  }
  return width;
}

function titleLines(memo) {
  if (!metrics?.titleFont) return 1;
  const width = textWidth(String(memo.title ?? "") || "제목 없음");
  return width <= metrics.titleWidth ? 1 : Math.ceil(width / metrics.titleWidth);
}

// memo -> its shape under the current metrics: its title's line count times
// four plus its preview's line count (1 or 2). A long list is laid out
// again on every reply, and most of its memos are the same objects as
// before. The height follows from the shape and the bases, so a new base
// (each of the first cards measured brings one) costs no text work; the
// first render used to count every memo's lines again for each of them.
let shapes = new WeakMap();

function shapeOf(memo) {
  let shape = shapes.get(memo);
  if (shape === undefined) {
    shape = titleLines(memo) * 4 + previewLineCount(memo.content);
    shapes.set(memo, shape);
  }
  return shape;
}

// A card's height before any card was measured.
const unmeasuredHeight = 200;

function estimate(memo) {
  const shape = shapeOf(memo);
  const count = shape & 3;
  const base = bases[count] ?? bases[3 - count] ?? unmeasuredHeight;
  const lineHeight = metrics?.titleLine ?? 21.6;
  return Math.max(metrics?.minHeight ?? 0, base + ((shape >> 2) - 1) * lineHeight);
}

// A card's height follows from its title and its preview; its date, the
// pin badge and the selection mark each sit in a row of their own that
// keeps its height. So a memo changed in anything else (a copy counts a
// use and moves the date) keeps the height measured for it, and a copy on
// the windowed board needs no second layout of the whole list. Drawn
// cards are measured after every render anyway, which corrects any guess.
function sameHeight(a, b) {
  return a.title === b.title && a.content === b.content;
}

function heightOf(key, memo, sameMemo) {
  const known = measured.get(key);
  if (known && (sameMemo(known.memo, memo) || sameHeight(known.memo, memo))) return known.height;
  return estimate(memo);
}

// Before any card has been measured in this layout every estimate is the
// same, whatever the memo: the first plan of a long list then costs nothing
// per memo, and each memo's lines are counted once, after the first measurement.
// (Each per-memo pass at 10,000 memos also drove the page's loops into the
// engine's optimising tiers, whose memory stays.)
function uniformHeight() {
  return metrics === null && measured.size === 0 && bases[1] === null && bases[2] === null ? unmeasuredHeight : null;
}

function computeLayout(layoutKey, columns, visible, keys, sameMemo) {
  const rows = Math.ceil(visible.length / columns);
  const tops = new Float64Array(rows + 1);
  const heights = new Float64Array(rows);
  const uniform = uniformHeight();
  let top = 0;
  for (let row = 0; row < rows; row += 1) {
    let height = uniform ?? 0;
    const end = uniform === null ? Math.min(visible.length, (row + 1) * columns) : 0;
    for (let i = row * columns; i < end; i += 1) height = Math.max(height, heightOf(keys[i], visible[i], sameMemo));
    tops[row] = top;
    heights[row] = height;
    top += height + rowGap;
  }
  tops[rows] = top;
  const total = rows > 0 ? top - rowGap : 0;
  return { key: layoutKey, columns, tops, heights, total, visible, keys, version: (layout?.version ?? 0) + 1 };
}

// The row that holds the offset y.
// True when every memo of `now` has the height its place had in `before`
// (both runs of the same keys).
function sameHeights(before, now, keys, sameMemo) {
  if (before.length !== now.length) return false;
  for (let i = 0; i < now.length; i += 1) {
    if (before[i] !== now[i] && heightOf(keys[i], before[i], sameMemo) !== heightOf(keys[i], now[i], sameMemo)) return false;
  }
  return true;
}

function rowAt(y) {
  const { tops, heights } = layout;
  let low = 0;
  let high = heights.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (tops[mid] <= y) low = mid;
    else high = mid - 1;
  }
  return Math.max(0, low);
}

// Which cards of `visible` go into the document, and the padding that stands
// for the rows above and below them. Keeps the card at the top of the board
// where it was when the layout changes under it. `margin`: the viewports'
// worth of rows drawn on each side of the ones on screen (0 for the first
// board, whose frame should hold only what is seen).
export function planWindow(board, grid, visible, keys, sameMemo, narrow, margin = 1) {
  const width = grid.clientWidth;
  const columns = columnsFor(width, narrow);
  const layoutKey = `${width}|${columns}|${getComputedStyle(document.documentElement).getPropertyValue("--memo-title-size")}`;
  if (layout?.key !== layoutKey) {
    measured.clear();
    unitWidths = [];
    pairWidths.clear();
    metrics = null;
    bases = [0, null, null];
    shapes = new WeakMap();
    dirty = true;
  }
  const gridTop = grid.offsetTop - board.offsetTop;
  if (dirty || layout.visible !== visible) {
    let anchor = null;
    if (layout && layout.heights.length > 0) {
      const y = Math.max(0, board.scrollTop - gridTop);
      const row = rowAt(y);
      anchor = { key: layout.keys[row * layout.columns], offset: y - layout.tops[row] };
    }
    // A reply that changed a memo or two and kept every key (a copy) keeps
    // the layout when their heights stay: at 10,000 memos comparing the
    // memos is far cheaper than a height for each.
    if (!dirty && layout.keys === keys && sameHeights(layout.visible, visible, keys, sameMemo)) {
      layout = { ...layout, visible };
      anchor = null;
    } else {
      layout = computeLayout(layoutKey, columns, visible, keys, sameMemo);
    }
    dirty = false;
    if (anchor) {
      const index = anchor.key === undefined ? -1 : keys.indexOf(anchor.key);
      if (index >= 0) {
        const row = Math.floor(index / columns);
        const offset = Math.min(anchor.offset, layout.heights[row]);
        // The grid's height changes with this render; the padding set below
        // makes room for the new position before the frame is drawn.
        grid.style.paddingBottom = `${layout.total}px`;
        board.scrollTop = gridTop + layout.tops[row] + offset;
      }
    }
  }
  const rows = layout.heights.length;
  if (rows === 0) return { start: 0, end: 0, top: 0, bottom: 0 };
  const view = board.clientHeight;
  const y = Math.max(0, board.scrollTop - gridTop);
  const seenFirst = rowAt(y);
  const seenLast = rowAt(y + view);
  if (!range || range.version !== layout.version || range.first > seenFirst || range.last < seenLast || range.margin < margin) {
    // A viewport's worth of rows on each side, so that fast scrolling finds
    // its next rows already drawn.
    range = { first: rowAt(Math.max(0, y - margin * view)), last: rowAt(y + (1 + margin) * view), version: layout.version, margin };
  }
  const start = range.first * columns;
  const end = Math.min(visible.length, (range.last + 1) * columns);
  return {
    start,
    end,
    top: layout.tops[range.first],
    bottom: layout.total - (layout.tops[range.last] + layout.heights[range.last]),
  };
}

// The top and bottom of the row that holds card `index` of the last plan,
// in the grid's own offsets, or null before the board is windowed.
export function rowBounds(index) {
  if (!layout || index < 0 || index >= layout.visible.length) return null;
  const row = Math.floor(index / layout.columns);
  return { top: layout.tops[row], bottom: layout.tops[row] + layout.heights[row] };
}

function readMetrics(card) {
  const cardStyle = getComputedStyle(card);
  const body = card.querySelector(".memo-card__body");
  const bodyStyle = getComputedStyle(body);
  const title = card.querySelector(".memo-title");
  const titleStyle = getComputedStyle(title);
  return {
    minHeight: parseFloat(cardStyle.minHeight) || 0,
    frame:
      (parseFloat(cardStyle.borderTopWidth) || 0) +
      (parseFloat(cardStyle.borderBottomWidth) || 0) +
      (parseFloat(bodyStyle.paddingTop) || 0) +
      (parseFloat(bodyStyle.paddingBottom) || 0),
    gap: parseFloat(bodyStyle.rowGap) || 0,
    titleFont: titleStyle.font,
    titleWidth: title.clientWidth,
    titleLine: parseFloat(titleStyle.lineHeight) || 21.6,
  };
}

// A drawn card's own height: what its content needs, not the row's height
// that the grid stretches it to.
function naturalHeight(card) {
  const body = card.children[1];
  let sum = 0;
  let count = 0;
  for (const child of body.children) {
    sum += child.getBoundingClientRect().height;
    count += 1;
  }
  return Math.max(metrics.minHeight, metrics.frame + sum + metrics.gap * Math.max(0, count - 1));
}

// Measures the drawn cards (those in the document from `start` on). Returns
// true when a measurement differs from the height the plan assumed, so that
// the caller plans again.
export function measureWindow(grid, visible, keys, start, end, elementOf, sameMemo) {
  let changed = false;
  for (let i = start; i < end; i += 1) {
    const card = elementOf(keys[i]);
    // A card scaled as the drop target would measure too tall.
    if (!card || card.classList.contains("is-drag-over")) continue;
    if (metrics === null) {
      metrics = readMetrics(card);
      shapes = new WeakMap();
    }
    const memo = visible[i];
    const assumed = heightOf(keys[i], memo, sameMemo);
    const height = naturalHeight(card);
    const count = shapeOf(memo) & 3;
    if (bases[count] === null) {
      const title = card.querySelector(".memo-title").getBoundingClientRect().height;
      if (Math.abs(title - metrics.titleLine) < 0.5) {
        bases[count] = height;
        changed = true;
      }
    }
    measured.set(keys[i], { memo, height });
    if (Math.abs(assumed - height) > 0.25) changed = true;
  }
  if (changed) dirty = true;
  return changed;
}
