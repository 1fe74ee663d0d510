// Every text the board shows of its own, in one place. Texts that come from
// the back end (its error messages) are shown after one of the prefixes.

export const messages = Object.freeze({
  // status bar
  emptyBoard: "메모가 없습니다. + 버튼으로 첫 메모를 만들어 보세요.",
  summaryPrefix: "전체 메모 ",
  summarySuffix: "개",
  unknownError: "알 수 없는 오류",
  missingRoot: "앱 루트 요소를 찾을 수 없습니다.",

  // success messages
  copied: "메모 내용을 클립보드에 복사했습니다.",
  memoUpdated: "메모가 수정되었습니다.",
  memoCreated: "새 메모가 저장되었습니다.",
  pinChanged: "즐겨찾기 상태를 변경했습니다.",
  colorChanged: "메모 색상을 변경했습니다.",
  deletedSuffix: "개 메모를 삭제했습니다.",
  movedUp: "선택 메모를 위로 이동했습니다.",
  movedDown: "선택 메모를 아래로 이동했습니다.",
  reordered: "메모 순서를 변경했습니다.",
  undone: "마지막 이동을 되돌렸습니다.",
  deleteUndone: "삭제한 메모를 되돌렸습니다.",
  selectionModeOn: "선택 모드로 전환했습니다.",

  // failure prefixes, each followed by the error text
  loadFailed: "메모 로드 실패: ",
  copyFailed: "복사 실패: ",
  saveFailed: "저장 실패: ",
  pinFailed: "고정 변경 실패: ",
  colorFailed: "색상 변경 실패: ",
  deleteFailed: "삭제 실패: ",
  moveFailed: "이동 실패: ",
  reorderFailed: "정렬 실패: ",
  undoFailed: "되돌리기 실패: ",

  // header
  helpFirstLine: "즐겨찾기를 상단에 고정하고, 일반 메모는 드래그나 선택 이동으로 정렬합니다.",
  helpSecondLine: "좌클릭은 내용 복사, 우클릭은 수정입니다. [Ctrl + N : 새 메모] [Ctrl + +, - : 글자 크기]",
  addButton: "+ 새 메모",

  // cards and menu
  pinBadge: "고정",
  menuButton: "...",
  untitled: "제목 없음",
  noContent: "내용 없음",
  selected: "선택됨",
  pin: "상단 고정",
  unpin: "상단 고정 해제",
  delete: "삭제",

  // names for screen readers
  boardLabel: "메모 목록",
  searchLabel: "메모 검색",
  pinnedState: "고정됨",
  colorSuffix: " 색",
  dateSuffix: " 수정",
  menuLabelSuffix: " 메뉴",

  // bottom and selection bars
  searchPlaceholder: "제목 또는 내용 검색",
  fontSizePrefix: "글자 ",
  selectionMode: "선택 모드",
  endSelectionMode: "선택 모드 종료",
  selectedCountSuffix: "개 선택",
  moveUp: "위로",
  moveDown: "아래로",
  clearSelection: "해제",

  // editor
  editorEyebrow: "메모 편집",
  editorEditHeading: "메모 수정",
  editorNewHeading: "새 메모 작성",
  close: "닫기",
  titleLabel: "제목",
  titlePlaceholder: "메모 제목을 입력하세요.",
  colorLabel: "메모 색상",
  contentLabel: "내용",
  contentPlaceholder: "복사될 실제 내용을 입력하세요.",
  editorHint: "좌클릭 시 제목이 아니라 내용만 클립보드에 복사됩니다.",
  useCountPrefix: " 복사 ",
  useCountSuffix: "회",
  save: "저장",
});

// What a screen reader hears after a copy; the status bar keeps its own text.
export function copiedAnnouncement(title) {
  return `'${title}' 메모 내용을 클립보드에 복사했습니다.`;
}
