// Text helpers of the board: escaping, error and date texts, previews and
// the search filter. Pure functions, so they run under node's test runner.

import { messages } from "./messages.js";

const markupCharacter = /[&<>"']/;
const markupCharacters = /[&<>"']/g;
const entities = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// Every text from a memo or the user goes through this before it joins the
// markup. One pass replaces each character once, so an entity written for
// one is never escaped again; most texts hold none and are returned as they
// are, which matters when a render escapes thousands of them.
export function escapeHtml(value) {
  const text = String(value);
  return markupCharacter.test(text) ? text.replace(markupCharacters, (c) => entities[c]) : text;
}

// A command's rejection value as text: the back end rejects with strings,
// the transport with Error objects.
export function errorText(error) {
  if (typeof error === "string") return error;
  if (error instanceof Error || (error !== null && typeof error === "object" && typeof error.message === "string")) {
    return error.message;
  }
  return messages.unknownError;
}

// The first two non-blank lines of a content, trimmed.
export function previewLines(content) {
  return String(content ?? "")
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "")
    .slice(0, 2);
}

let dateFormatter = null;
// Formatting is the costliest step of a card's markup, and most stamps
// repeat from one render to the next. Cleared when it grows past any
// realistic board, so it stays bounded.
const formattedDates = new Map();
const formattedDatesLimit = 50_000;

// Month, day, hour and minute in the local time zone; an unreadable stamp
// shows nothing rather than "Invalid Date".
export function formatMemoDate(timestamp) {
  if (typeof timestamp !== "string") return "";
  let text = formattedDates.get(timestamp);
  if (text !== undefined) return text;
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) {
    text = "";
  } else {
    dateFormatter ??= new Intl.DateTimeFormat("ko-KR", {
      month: "short",
      day: "numeric",
      hour: "2-digit",
      minute: "2-digit",
    });
    text = dateFormatter.format(date);
  }
  if (formattedDates.size >= formattedDatesLimit) formattedDates.clear();
  formattedDates.set(timestamp, text);
  return text;
}

// Each memo's searchable text, lower-cased once: a keystroke at thousands
// of memos then costs one substring search per memo. A reply brings new
// memo objects, whose entries are made on the next search.
const searchTexts = new WeakMap();

function searchText(memo) {
  let text = searchTexts.get(memo);
  if (text === undefined) {
    text = [String(memo.title ?? "").toLowerCase(), String(memo.content ?? "").toLowerCase()];
    searchTexts.set(memo, text);
  }
  return text;
}

// The filter decides only what is drawn; every command works on the whole list.
export function visibleMemos(memos, searchQuery) {
  const query = String(searchQuery ?? "").trim().toLowerCase();
  if (query === "") return memos;
  return memos.filter((memo) => {
    const [title, content] = searchText(memo);
    return title.includes(query) || content.includes(query);
  });
}

// The empty-board text depends on the whole list, the count on the filtered one.
export function summaryText(allCount, visibleCount) {
  return allCount === 0 ? messages.emptyBoard : `${messages.summaryPrefix}${visibleCount}${messages.summarySuffix}`;
}
