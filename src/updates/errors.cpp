#include "updates/errors.h"

namespace wendle::updates {

std::string update_error(UpdateErrorKind kind, std::string_view detail) {
  const std::string d(detail);
  switch (kind) {
    case UpdateErrorKind::NoEndpoints: return "Updater does not have any endpoints set.";
    case UpdateErrorKind::NoBundlePath: return "Failed to determine updater package extract path.";
    case UpdateErrorKind::InsecureEndpoint:
      return "The configured updater endpoint must use a secure protocol like `https`.";
    case UpdateErrorKind::NoReleaseJson: return "Could not fetch a valid release JSON from the remote";
    case UpdateErrorKind::UrlNotSet: return "the `url` field was not set on the updater response";
    case UpdateErrorKind::SignatureNotSet: return "the `signature` field was not set on the updater response";
    case UpdateErrorKind::BadPubDate: return "invalid value for `pub_date`: " + d;
    case UpdateErrorKind::NoPlatformKey:
      return "None of the fallback platforms `" + d + "` were found in the response `platforms` object";
    case UpdateErrorKind::DownloadStatus: return "`Download request failed with status: " + d + "`";
    case UpdateErrorKind::InsecurePackageUrl:
      return "The update package URL must use a secure protocol like `https`.";
    case UpdateErrorKind::PackageTooLarge:
      return "The update package is larger than the " + d + " bytes an update may have.";
    case UpdateErrorKind::NotOwnFolder:
      return "This copy of Wendle is not installed in a folder of its own; install updates with the tool that "
             "installed it.";
    case UpdateErrorKind::ManagedByPackageManager:
      return "패키지 관리자로 설치된 Wendle입니다. 패키지 관리자로 업데이트하세요.";
    case UpdateErrorKind::RunFromDownload:
      return "Wendle이 다운로드한 위치에서 실행 중입니다. 응용 프로그램 폴더로 옮긴 뒤 다시 열어 업데이트하세요.";
    case UpdateErrorKind::RunFromReadOnly:
      return "Wendle이 읽기 전용 위치(디스크 이미지 등)에서 실행 중입니다. 응용 프로그램 폴더로 옮긴 뒤 다시 열어 "
             "업데이트하세요.";
    case UpdateErrorKind::NotAProgramFolder:
      return "The update package is not a Wendle program folder for this system: " + d;
    case UpdateErrorKind::UnsafeEntry: return "failed to unpack " + d;
    case UpdateErrorKind::EmptyPackage: return "the package holds no files below its bundle folder";
    case UpdateErrorKind::MoveFailed: return "Failed to move the new app into place";
  }
  return {};
}

}  // namespace wendle::updates
