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
    case MemoErrorKind::NotDownloaded: return "메모 파일을 아직 iCloud에서 내려받지 않았습니다. 잠시 후 다시 시도하세요.";
    case MemoErrorKind::MemoExists: return "같은 ID의 메모가 이미 있습니다.";
  }
  return detail;
}

std::string StoreNotice::message() const {
  switch (kind) {
    case StoreNoticeKind::Refreshed: return "다른 기기에서 바뀐 메모를 불러왔습니다.";
    case StoreNoticeKind::Merged: return "다른 기기의 변경과 합쳐 저장했습니다.";
    case StoreNoticeKind::ConflictCopies: return "동기화 충돌 사본 " + std::to_string(copies) + "개를 합쳤습니다.";
    case StoreNoticeKind::Unreadable:
      return "메모 파일을 읽을 수 없어 이 기기의 목록으로 저장했습니다. 원래 파일은 백업했습니다.";
  }
  return {};
}

}  // namespace wendle
