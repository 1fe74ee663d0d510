// Text helpers of the board: escaping, error and date texts, previews and
// the search filter. Pure functions, so they run under node's test runner.

import { messages } from "./messages.js";

// Every text from a memo or the user goes through this before it joins the
// markup; ampersands first so that the other entities are not escaped twice.
export function escapeHtml(value) {
  return String(value)
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;")
    .replaceAll("'", "&#39;");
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

// Month, day, hour and minute in the local time zone; an unreadable stamp
// shows nothing rather than "Invalid Date".
export function formatMemoDate(timestamp) {
  const date = new Date(timestamp);
  if (typeof timestamp !== "string" || Number.isNaN(date.getTime())) return "";
  dateFormatter ??= new Intl.DateTimeFormat("ko-KR", {
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
  return dateFormatter.format(date);
}

// The filter decides only what is drawn; every command works on the whole list.
export function visibleMemos(memos, searchQuery) {
  const query = String(searchQuery ?? "").trim().toLowerCase();
  if (query === "") return memos;
  return memos.filter(
    (memo) =>
      String(memo.title ?? "").toLowerCase().includes(query) ||
      String(memo.content ?? "").toLowerCase().includes(query),
  );
}

// The empty-board text depends on the whole list, the count on the filtered one.
export function summaryText(allCount, visibleCount) {
  return allCount === 0 ? messages.emptyBoard : `${messages.summaryPrefix}${visibleCount}${messages.summarySuffix}`;
}
