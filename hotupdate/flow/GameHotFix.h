// GameHotFix: brings the installed content up to the newest release before the game starts.
//
// The flow is a chain of steps, each started from the callback of the one before (a web
// request, a download, the end of an unpack). It decides between four cases: content installed
// without a server (enter the game), installed with a server (ask for a newer release and apply
// patches one after another), nothing installed but a package shipped (copy it, unpack it, then
// ask the server) and nothing at all (fetch the full package). The screens follow it through
// the static events; nothing here knows them.
//
// Installing is crash-safe: a package is unpacked into the staging folder, the staged records,
// manifest and version join it there, and only then a journal in the staging folder marks the
// install as decided; the files are moved into the local data folder, the version file last.
// A start that finds the journal finishes the moves first (InstallJournal), so the local folder
// always holds one release whole: the old one or the new one.
//
// Threads: the unpack runs on a worker that only stores its progress in atomics; the main thread
// raises GetAssetsProgress from them once per frame, and the worker's end is posted to the main
// thread, which schedules the install itself one frame later.
//
// A package from the server is downloaded at most kMaxPackageDownloads times in a row when its
// digest keeps mismatching; then "Package digest mismatch: {0}" is logged and raised through
// OnHotFixError, and the flow stops.
//
// What a download must be to be installed: with a release public key in the build settings,
// the announced release version file carries a valid Version.txt.sig and the package folder a
// valid md5.txt.sig, both signed for this channel, platform and revision and the folder's for
// the step from the installed build (ReleaseSignature); with no key, downloads are refused
// unless the settings allow unsigned releases. Signed or not, the staged Version.txt must be
// newer than the installed version and not beyond the announced release, so an old release
// served again can neither roll the content back nor make the flow repeat itself; and one start
// installs at most kMaxInstallsPerStart times. Every refusal ends the flow through
// OnHotFixError with its reason in the engine's log.
//
// Errors: every way the flow can stop short of the game for a reason the player should know (a
// server that cannot be reached or answers badly, a download that ran out of attempts or was
// refused, a failed unpack or install, a refused package) goes through StopWithError(message):
// the message is logged and raised through OnHotFixError, and the screens offer Retry(), which
// forgets this run's state and starts again from the version check; partial downloads stay.
// Requests of the flow are bounded: time-outs (WebRequestMgr's limits, DownLoadUtil's own for
// the package), the memory limit of texts, kMaxReleaseDocumentBytes for each file that travels
// with a package, and the package itself at the length announced before the question
// (HotFixPackageSize). A server that announces no length for a package is refused: there would
// be no size to confirm nor to hold the download to.
//
// An installed Version.txt that cannot be read counts as nothing installed: it is kept beside
// as Version.txt.bad and the content installs again (shipped package, or full package).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Singleton.h"
#include "engine/Callback.h"
#include "engine/Task.h"
#include "hotupdate/formats/VersionInfo.h"
#include "hotupdate/transfer/WebRequestMgr.h"
#include "startup/definitions/AppDefine.h"
#include "startup/definitions/Version.h"

namespace skiff {

class UPKOperation;

using UE_HotFixUIShow = EventList<int>;
using UE_VersionInfo = EventList<std::string, std::string>;
using UE_AssetsProgress = EventList<float, float, float>;
using UE_HotFixAssetAction = EventList<std::string, Action, Action>;

class GameHotFix : public Singleton<GameHotFix> {
 public:
  static inline const std::string DEFAULT_VERSION = "1.0.0.0";
  // The first download of a package and three more after digest mismatches.
  static constexpr int kMaxPackageDownloads = 4;
  // A first run installs the shipped package and one patch; a chain of patches a few more.
  static constexpr int kMaxInstallsPerStart = 4;
  // Beside md5.txt on the server when releases are signed.
  static inline const std::string SignatureFileName = "md5.txt.sig";
  // Largest records, manifest, version, digest or signature file taken with a package.
  static constexpr std::uint64_t kMaxReleaseDocumentBytes = 8ull << 20;
  // Suffix of a damaged installed version file kept for diagnosis.
  static inline const std::string DamagedSuffix = ".bad";

  // ---- events (listeners in the order added)
  static inline EventList<> OnEnterGame;
  static inline UE_HotFixUIShow SetHotFixUIShow;            // screen state key 0..4
  static inline UE_VersionInfo SetVersionInfo;              // application version, content version
  static inline UE_AssetsProgress GetAssetsProgress;        // current, total, fraction 0..1
  static inline UE_HotFixAssetAction GetHotFixAssetAction;  // package address, download, ask again
  // The flow stopped for a reason the player should read (the status line shows it).
  static inline EventList<std::string> OnHotFixError;

  // ---- state
  std::string HotFixUrl;
  std::optional<VersionInfo> CurrentVersionInfo;
  std::optional<Version> SdkVersion;
  std::string HotFixToken;
  std::string HotFixDir;
  // The length of HotFixDir's package as the server announced it before the question: the
  // size the player confirms and the download is held to. 0 until known.
  std::int64_t HotFixPackageSize = 0;

  // Entry point: runs the flow.
  void CheckHotFix();
  // 2, 1, 0 or -1 (see skiff::CheckVersion). Throws VersionFormatError on unparsable text.
  int CheckVersion(const std::string& newVersionStr, const std::string& oldVersionStr) const;
  // Raises SetVersionInfo with the application and the content version texts.
  void SetVersionInfoAction();
  // After the flow stopped on an error: forget this run (folders, counts, a download in
  // progress) and start again from the version check. Partial downloads are kept. Does
  // nothing while the flow has not stopped on an error.
  void Retry();
  bool stoppedOnError() const { return stoppedOnError_; }
  // HotFixDir + the package file name.
  std::string PackageUrl() const;

  // "{0}/{1}/{2}/{3}/{4}": the release version file of this application revision.
  std::string ReleaseVersionUrl() const;
  // HF_Debug for gameToken 0 and 1, HF_Release for 2 and 3.
  static std::string Channel();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Task<> CheckInitData();
  engine::Task<> GetInitAsset();
  engine::Task<> GetVersionFile(PathType from, PathType to);
  // A release document from src to dest, held to kMaxReleaseDocumentBytes.
  engine::Task<WebRequestMgr::Answer> GetFile(std::string src, std::string dest);
  void ReciveData_CopyInitData(float progress);
  void DownloadEnd_CopyInitData();
  void DecompressionToLocal();
  // Raises GetAssetsProgress for the unpack (main thread, from the values the worker stored).
  void DecompressionNotify(std::int64_t fileSize, std::int64_t processSize);
  void DecompressionToLocalOver(const UPKOperation& operation);
  void InstallStaged();
  // The release version file's content; nullopt when it cannot be fetched, an error when it
  // is empty or not a version file.
  engine::Task<std::optional<VersionInfo>> FetchReleaseVersion(std::string url);
  engine::Task<> GetLastVersion();
  engine::Task<> GetInitAssetOfCDN();
  void GetHotFix();
  // Asks the server for the package's length, then raises the download question.
  engine::Task<> AskForPackage();
  void GetHotFixAsset();
  // The end of a copy or download that was refused or ran out of attempts.
  void DownloadFail(std::string message);
  void ReciveData_GetHotFixAsset(std::int64_t cur, std::int64_t all);
  engine::Task<> DownloadEnd_GetHotFixAsset();

  // Why a downloaded package is refused, or nullopt when it may be installed. A refusal that
  // a new download may cure (digest, damaged signature) is tried again, bounded.
  struct Refusal {
    std::string message;
    bool downloadAgain = false;
  };
  std::optional<Refusal> RefusePackage() const;
  // Why the release version file at url cannot be trusted, nullopt when it can.
  engine::Task<std::optional<std::string>> DistrustAnnouncement(std::string url, std::string text,
                                                                std::string version) const;
  // False, with the flow ended, when no download may be installed now.
  bool MayDownload();
  // The one way the flow stops on an error: logged, raised through OnHotFixError, retryable.
  void StopWithError(const std::string& message);
  // The local version; a file that cannot be read is moved aside and counts as none.
  std::optional<VersionInfo> ReadInstalledVersion();
  void RaiseUnpackProgress();
  // The installed version text, DEFAULT_VERSION when none.
  std::string InstalledVersionText() const;
  std::string SdkVersionText() const;

  std::string announcedVersion_;  // the release version that HotFixDir leads to
  int installs_ = 0;              // installs since CheckHotFix
  int packageDownloads_ = 0;      // downloads of HotFixDir's package since the last install
  std::string countedDir_;        // the folder packageDownloads_ counts for
  bool unpacking_ = false;        // the unpack's progress is raised once per frame meanwhile
  bool stoppedOnError_ = false;
};

}  // namespace skiff
