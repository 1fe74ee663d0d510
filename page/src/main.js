// The board page's entry: take the window handle, find the root, then start.

import { runMemoCommand } from "./commands.js";
import { currentWindow, onMemosChanged, reportFirstRender } from "./host.js";
import { messages } from "./messages.js";
import { readFontSize, restoreWindowSize, watchWindowSize } from "./preferences.js";
import { drawAroundScreen } from "./render.js";
import { findMemo, page, state } from "./state.js";
import { warmUpBoard } from "./warmup.js";
import { installWiring, perform } from "./wiring.js";

// The list is fetched at start and again when the memo file changed under
// the board; otherwise only the replies to the page's own commands change
// it. Success leaves the status message empty (or the back end's notice);
// either way the board is drawn.
async function loadBoard() {
  await runMemoCommand("load_memos", {}, { failurePrefix: messages.loadFailed });
}

// Another writer changed the file: the board shows its list. An open editor
// keeps its draft; when its memo was deleted there, saving creates it anew.
// The one-step undo was taken against the old list and is dropped.
async function reloadChangedBoard() {
  if (!(await runMemoCommand("load_memos", {}, { failurePrefix: messages.loadFailed }))) return;
  state.undoOrder = null;
  state.undoDeleted = null;
  if (state.editingMemoId !== null && !findMemo(state.editingMemoId)) state.editingMemoId = null;
}

async function start() {
  // Asked for first, so that the back end reads the memo file while the
  // window is set up; the board is still drawn only once that is done.
  const loading = loadBoard();
  // The wait for the list pays the first board's one-time costs; the
  // warm-up stops before the first render (this reaction comes first).
  const stopWarmUp = warmUpBoard(document, state.fontSize);
  loading.then(stopWarmUp, stopWarmUp);
  await restoreWindowSize(page.appWindow);
  try {
    await watchWindowSize(page.appWindow);
  } catch {
    // Without resize events the size is simply not remembered this run.
  }
  installWiring(page.appRoot, document, window);
  await perform(() => loading);
  onMemosChanged(() => perform(reloadChangedBoard));
  // After the frame that shows the first board; the rows around the screen
  // come once it is there.
  requestAnimationFrame(() =>
    setTimeout(() => {
      reportFirstRender();
      drawAroundScreen();
    }, 0),
  );
}

page.appWindow = currentWindow();
page.appRoot = document.getElementById("app");
if (!page.appRoot) throw new Error(messages.missingRoot);
state.fontSize = readFontSize(localStorage);
start();
