// Where the arrow, Home, End and page keys take the focus on the board: the
// index of the card they land on among the `count` cards the search leaves,
// laid out `columns` to a row, `pageRows` rows to a viewport. Pure, so the
// rules can be read and tested without a board.

export const navigationKeys = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

export function targetIndex(key, { index, count, columns, pageRows }) {
  if (count === 0) return -1;
  const last = count - 1;
  const cols = Math.max(1, columns);
  const row = Math.floor(index / cols);
  const column = index % cols;
  const lastRow = Math.floor(last / cols);
  switch (key) {
    case "ArrowLeft":
      return Math.max(0, index - 1);
    case "ArrowRight":
      return Math.min(last, index + 1);
    case "ArrowUp":
      return row > 0 ? index - cols : index;
    case "ArrowDown":
      // Into a shorter last row: its last card.
      return row < lastRow ? Math.min(last, index + cols) : index;
    case "Home":
      return 0;
    case "End":
      return last;
    case "PageUp":
      return Math.max(0, row - Math.max(1, pageRows)) * cols + column;
    case "PageDown":
      return Math.min(last, Math.min(lastRow, row + Math.max(1, pageRows)) * cols + column);
    default:
      return index;
  }
}

// The ids from the anchor's place to the target's, in board order.
export function rangeIds(ids, anchorIndex, targetIndexValue) {
  const from = Math.min(anchorIndex, targetIndexValue);
  const to = Math.max(anchorIndex, targetIndexValue);
  return ids.slice(from, to + 1);
}
