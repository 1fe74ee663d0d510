#include "wendle/store.h"

namespace wendle {

std::string MemoError::message() const {
  switch (kind) {
    case MemoErrorKind::DocumentsDirNotFound: return "문서 폴더 경로를 찾을 수 없습니다.";
    case MemoErrorKind::MemoNotFound: return "메모를 찾을 수 없습니다.";
    case MemoErrorKind::EmptyContent: return "메모 내용이 비어 있습니다.";
    case MemoErrorKind::EmptyTitle: return "메모 제목이 비어 있습니다.";
    case MemoErrorKind::NothingSelected: return "선택된 메모가 없습니다.";
    case MemoErrorKind::PinnedNotReorderable: return "즐겨찾기 메모는 드래그 정렬 대상이 아닙니다.";
    case MemoErrorKind::InvalidOrder: return "정렬 데이터가 유효하지 않습니다.";
    case MemoErrorKind::Io: return "파일 작업 중 오류가 발생했습니다: " + detail;
    case MemoErrorKind::Json: return "메모 데이터 직렬화 중 오류가 발생했습니다: " + detail;
    case MemoErrorKind::Clipboard: return "클립보드 작업 중 오류가 발생했습니다: " + detail;
  }
  return detail;
}

}  // namespace wendle
