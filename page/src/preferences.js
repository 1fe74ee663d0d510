// The two remembered preferences: the memo title size and the window size,
// both in the web view's local storage.

import { state } from "./state.js";

export const defaultFontSize = 18;
export const minFontSize = 12;
export const maxFontSize = 30;
export const fontSizeKey = "wendle.memo-font-size";
export const windowSizeKey = "wendle.window-size";
const minRestoredWidth = 640;
const minRestoredHeight = 480;

// A missing entry converts to 0 and so falls back like any out-of-range text.
export function readFontSize(storage) {
  const size = Number(storage.getItem(fontSizeKey) ?? "");
  return Number.isFinite(size) && size >= minFontSize && size <= maxFontSize ? size : defaultFontSize;
}

export function applyFontSize(doc = document) {
  doc.documentElement.style.setProperty("--memo-title-size", `${state.fontSize}px`);
}

export function changeFontSize(delta, storage = localStorage) {
  state.fontSize = Math.min(maxFontSize, Math.max(minFontSize, state.fontSize + delta));
  storage.setItem(fontSizeKey, String(state.fontSize));
}

// A stored size that cannot be read, or that the window refuses, is dropped
// without a message; one below the minimum is only ignored.
export async function restoreWindowSize(appWindow, storage = localStorage) {
  const stored = storage.getItem(windowSizeKey);
  if (stored === null || stored === "") return;
  try {
    const size = JSON.parse(stored);
    if (size.width < minRestoredWidth || size.height < minRestoredHeight) return;
    await appWindow.setInnerSize(size.width, size.height);
  } catch {
    storage.removeItem(windowSizeKey);
  }
}

export async function watchWindowSize(appWindow, storage = localStorage) {
  await appWindow.onResize(({ width, height }) => {
    storage.setItem(windowSizeKey, JSON.stringify({ width, height }));
  });
}
