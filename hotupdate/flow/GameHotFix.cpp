// The steps of the flow, in the order a first run plus one patch takes them:
//   CheckHotFix -> CheckInitData -> GetInitAsset (copy) -> DecompressionToLocal (unpack)
//   -> DecompressionToLocalOver -> InstallStaged -> GetLastVersion -> GetHotFix (question)
//   -> GetHotFixAsset (download) -> DownloadEnd_GetHotFixAsset (records, digest)
//   -> DecompressionToLocal ... until the release on the server is no longer newer.
// Every callback handed out (to downloads, timers, the dialog) holds a weak handle to this
// component, so a step that arrives after the component has gone does nothing.
#include "hotupdate/flow/GameHotFix.h"

#include <filesystem>
#include <stdexcept>

#include "core/StringExtensions.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/WhileAlive.h"
#include "files/FileUtility.h"
#include "files/Utility_Archive.h"
#include "hotupdate/flow/InstallJournal.h"
#include "hotupdate/flow/VersionCheck.h"
#include "hotupdate/formats/UPKFolder.h"
#include "hotupdate/signature/ReleaseSignature.h"
#include "hotupdate/transfer/DownLoadUtil.h"
#include "hotupdate/transfer/WebRequestMgr.h"
#include "startup/definitions/BuildSettings.h"
#include "startup/definitions/GameConfig.h"
#include "startup/definitions/SDKInfo.h"
#include "util/RuntimeDebug.h"
#include "util/TimeTask.h"

namespace skiff {

namespace fs = std::filesystem;

namespace {

// Carries the unpack counters from the worker to the main thread. The worker stores total and done
// first and then sets pending with release order; the reader clears pending with acquire order, so
// it sees values at least as new as that report.
struct UnpackProgress {
  std::atomic<std::int64_t> total{0};
  std::atomic<std::int64_t> done{0};
  std::atomic<bool> pending{false};
};

// One progress state per unpack, shared with its worker, which may outlive the component.
std::shared_ptr<UnpackProgress>& CurrentUnpack() {
  static std::shared_ptr<UnpackProgress> current;
  return current;
}

std::string Staged(const std::string& fileName) { return FileUtility::GetAssetFilePath(fileName, PathType::Cache); }

// The same name serves twice: as the manifest's file name among the release documents and as the
// platform folder in the server addresses.
std::string ManifestName() { return AppDefine::PlatformPathOrEmpty(); }

// The three release documents that travel with a package, manifest skipped where the platform
// has no folder name.
std::vector<std::string> ReleaseDocuments() {
  std::vector<std::string> names{AppDefine::AssetRecordsFileName()};
  if (!ManifestName().empty()) names.push_back(ManifestName());
  names.push_back(AppDefine::VersionFilename());
  return names;
}

// Empty text counts as DEFAULT_VERSION. Other text that is not a version makes Parse throw, and
// the callers here do not catch it; they rely on ReadInstalledVersion and FetchReleaseVersion
// having parsed the same text before.
Version ParseVersionText(const std::string& text) {
  return Version::Parse(text.empty() ? GameHotFix::DEFAULT_VERSION : text);
}

// Absent parts of a version name no folder: they count as 0 there.
int FolderNumber(int part) { return part < 0 ? 0 : part; }

// The one line at start that says what downloads must be.
std::string SigningPolicy() {
  // A configured key decides first: signatures are then required even if AllowUnsignedReleases is
  // on. MayDownload applies the same rule, so the two must change together.
  const BuildSettings& settings = BuildSettings::Get();
  if (!settings.ReleasePublicKey.empty()) return "Release signatures: signed releases required";
  if (settings.AllowUnsignedReleases) return "Release signatures: unsigned releases allowed (AllowUnsignedReleases)";
  return "Release signatures: signed releases required, and no ReleasePublicKey is configured: downloads are refused";
}

}  // namespace

void GameHotFix::Awake() { Singleton<GameHotFix>::Awake(); }

void GameHotFix::OnDestroy() {
  // A refused duplicate must not take the listeners of the instance that stays.
  if (IsRegisteredInstance()) {
    OnEnterGame.Clear();
    SetHotFixUIShow.Clear();
    SetVersionInfo.Clear();
    GetAssetsProgress.Clear();
    GetHotFixAssetAction.Clear();
    OnHotFixError.Clear();
  }
  Singleton<GameHotFix>::OnDestroy();
}

void GameHotFix::Update() {
  if (unpacking_) RaiseUnpackProgress();
}

int GameHotFix::CheckVersion(const std::string& newVersionStr, const std::string& oldVersionStr) const {
  return ::skiff::CheckVersion(newVersionStr, oldVersionStr);
}

std::string GameHotFix::SdkVersionText() const { return SdkVersion ? SdkVersion->ToString() : DEFAULT_VERSION; }

std::string GameHotFix::InstalledVersionText() const {
  return CurrentVersionInfo && !CurrentVersionInfo->Version.empty() ? CurrentVersionInfo->Version : DEFAULT_VERSION;
}

// Before any content is installed the app version is passed for both arguments. SdkVersion and
// CurrentVersionInfo have to be set before this is called.
void GameHotFix::SetVersionInfoAction() {
  const std::string app = SdkVersionText();
  SetVersionInfo.Invoke(app, CurrentVersionInfo ? CurrentVersionInfo->Version : app);
}

// A missing config counts as token 0 and therefore selects the debug channel; the release channel
// needs a gameToken of 2 or more.
std::string GameHotFix::Channel() {
  const auto config = AppDefine::GameConfig();
  const int token = config ? config->gameToken : 0;
  return token >= 2 ? SDKInfo::HF_Release() : SDKInfo::HF_Debug();
}

// The app's own revision picks the folder, not that of the installed content. For revision 3 the
// address is HotFixUrl/channel/platform/3/ plus the version file's name; without an SdkVersion, or
// with no revision in it, the folder is 0.
std::string GameHotFix::ReleaseVersionUrl() const {
  const int revision = SdkVersion ? FolderNumber(SdkVersion->Revision()) : 0;
  return StringExtensions::Format("{0}/{1}/{2}/{3}/{4}", HotFixUrl, Channel(), ManifestName(), revision,
                                  AppDefine::VersionFilename());
}

// HotFixDir already ends in a slash, so none is added. DialougeDownloadForm compares this text
// with the address it was given to decide whether HotFixPackageSize applies.
std::string GameHotFix::PackageUrl() const { return HotFixDir + AppDefine::AssetPackFileName(); }

void GameHotFix::StopWithError(const std::string& message) {
  // The flag is set before the listeners run, so one that calls Retry at once is let through.
  stoppedOnError_ = true;
  engine::Log::Error(message);
  OnHotFixError.Invoke(message);
}

void GameHotFix::Retry() {
  // Works once per stop: the flag is cleared here, and a second call before the next error does
  // nothing, so two runs of the flow are not started side by side.
  if (!stoppedOnError_) return;
  stoppedOnError_ = false;
  // A download still on this object belongs to the run that stopped; its part file stays.
  if (auto* download = sceneObject().GetComponent<DownLoadUtil>()) engine::DestroyImmediate(download);
  // An empty HotFixToken means the full package, both to GetInitAssetOfCDN and to RefusePackage. A
  // token left from a patch would send a first install to the wrong folder, so it is cleared with
  // everything else tied to the old package.
  HotFixToken.clear();
  HotFixDir.clear();
  HotFixPackageSize = 0;
  packageDownloads_ = 0;
  countedDir_.clear();
  CheckHotFix();
}

// Gives nothing both when no version file exists and when the file cannot be used; CheckHotFix
// then takes the first-run path. A file whose version text is empty is accepted and later counts
// as DEFAULT_VERSION.
std::optional<VersionInfo> GameHotFix::ReadInstalledVersion() {
  const std::string path = FileUtility::GetAssetFilePath(AppDefine::VersionFilename(), PathType::Local);
  std::string why;
  try {
    std::optional<VersionInfo> installed = FileUtility::GetVersionInfo(PathType::Local);
    std::error_code ec;
    if (installed) {
      // Parsed only for the exception: bad text has to fail here, where it is handled, and not
      // later in ParseVersionText.
      if (!installed->Version.empty()) (void)Version::Parse(installed->Version);
      return installed;
    }
    // No result can mean a missing file or an empty one. Missing is the normal first run; an empty
    // file goes on to be set aside as damaged.
    if (!fs::exists(path, ec)) return std::nullopt;
    why = "the file is empty";
  } catch (const std::exception& e) {
    why = e.what();
  }
  std::error_code ec;
  fs::rename(path, path + DamagedSuffix, ec);  // replaces the one an earlier start kept
  engine::Log::Error(StringExtensions::Format(
      "The installed {0} cannot be read ({1}); it is kept as {2} and the content installs again", path, why,
      path + DamagedSuffix));
  return std::nullopt;
}

// ---- start -------------------------------------------------------------------------------

void GameHotFix::CheckHotFix() {
  RuntimeDebug::LogError("CheckHotFix");
  engine::Log::Info(SigningPolicy());
  // Counted per run of CheckHotFix, so a Retry starts again with the full allowance of installs.
  installs_ = 0;
  // An install cut short by the end of the process is finished before anything reads the
  // local version: from here on the local folder holds one release whole.
  try {
    if (InstallJournal::Recover(AppDefine::LOCAL_TEMP_PATH(), AppDefine::LOCAL_DATA_PATH())) {
      RuntimeDebug::LogError("completed an interrupted install");
    }
  } catch (const std::exception& e) {
    StopWithError(std::string("Cannot complete the interrupted install: ") + e.what());
    return;
  }
  CurrentVersionInfo = ReadInstalledVersion();
  HotFixUrl = SDKInfo::HotFixUrl();
  SdkVersion = SDKInfo::Version();
  RuntimeDebug::LogErrorFormat("SDKInfo.Version:{0}", SdkVersionText());
  SetVersionInfoAction();
  SetHotFixUIShow.Invoke(0);

  // With content installed, the server is asked only if there is an address for it; without one
  // the game starts on what is there.
  if (CurrentVersionInfo) {
    if (HotFixUrl.empty()) {
      OnEnterGame.Invoke();
    } else {
      GetLastVersion().Forget();
    }
    return;
  }
  const SDKInfo* info = SDKInfo::Instance();
  if (info != nullptr && info->GetInfo("CheckObb") == "true") {
    SetHotFixUIShow.Invoke(2);  // the native shell takes over; nothing here continues
    return;
  }
  SetHotFixUIShow.Invoke(0);
  CheckInitData().Forget();
}

engine::Task<> GameHotFix::CheckInitData() {
  const engine::Ref<GameHotFix> self(this);
  bool shipped = false;
  // Only the fact that the request succeeded matters; the text is dropped, and a failure leaves
  // shipped false, which leads to the server. The lambda may refer to shipped because this
  // coroutine's frame holds it and waits here until GetText has ended.
  co_await WebRequestMgr::GetText(FileUtility::GetAssetFilePath(AppDefine::VersionFilename(), PathType::InitData),
                                  Callback<std::string>::FromFunction([&shipped](std::string) { shipped = true; }),
                                  nullptr);
  if (!self) co_return;
  if (shipped) {
    GetInitAsset().Forget();
  } else {
    GetInitAssetOfCDN().Forget();
  }
}

// ---- first run: the shipped package --------------------------------------------------------

engine::Task<> GameHotFix::GetInitAsset() {
  const engine::Ref<GameHotFix> self(this);
  SetHotFixUIShow.Invoke(1);
  // The documents are staged before the package copy starts, because the end of the copy leads
  // straight to the unpack and InstallStaged takes the version to commit from the staged version
  // file. RefusePackage is not part of this path; it runs for packages from the server.
  co_await GetVersionFile(PathType::InitData, PathType::Cache);
  if (!self) co_return;
  const std::string& package = AppDefine::AssetPackFileName();
  DownLoadUtil* copy = DownLoadUtil::Get(&sceneObject(), WhileAlive(this, &GameHotFix::ReciveData_CopyInitData),
                                         WhileAlive(this, &GameHotFix::DownloadEnd_CopyInitData));
  // Set before the copy starts, so that a failure reported immediately still reaches
  // StopWithError.
  copy->downloadFail = WhileAlive(this, &GameHotFix::DownloadFail);
  copy->DownLoadFile(FileUtility::GetAssetFilePath(package, PathType::InitData), Staged(package));
}

engine::Task<> GameHotFix::GetVersionFile(PathType from, PathType to) {
  const engine::Ref<GameHotFix> self(this);
  for (const auto& name : ReleaseDocuments()) {
    // A shipped document that is missing is skipped, as the install skips it.
    co_await GetFile(FileUtility::GetAssetFilePath(name, from), FileUtility::GetAssetFilePath(name, to));
    if (!self) co_return;
  }
}

engine::Task<WebRequestMgr::Answer> GameHotFix::GetFile(std::string src, std::string dest) {
  // The old file goes first. If the fetch then fails, the document is missing and not a leftover
  // of an earlier release that could be installed with the new package.
  FileUtility::DeleteFile(dest);
  FileUtility::CreateDirectory(dest);
  co_return co_await WebRequestMgr::FetchFile(std::move(src), std::move(dest), kMaxReleaseDocumentBytes);
}

// The copy reports a fraction and no byte counts, so the two amounts go out as 0 and the listeners
// have to use the third argument.
void GameHotFix::ReciveData_CopyInitData(float progress) { GetAssetsProgress.Invoke(0.0f, 0.0f, progress); }

void GameHotFix::DownloadEnd_CopyInitData() { DecompressionToLocal(); }

// ---- unpack and install --------------------------------------------------------------------

void GameHotFix::DecompressionToLocal() {
  const std::string staging = AppDefine::LOCAL_TEMP_PATH();
  try {
    InstallJournal::BeginAssembly(staging);
  } catch (const std::exception& e) {
    StopWithError(std::string("Cannot prepare the install: ") + e.what());
    return;
  }
  auto progress = std::make_shared<UnpackProgress>();
  // The progress lambda below keeps its own pointer to this state. A worker left from an earlier
  // run goes on writing to its old state and cannot disturb the progress of this one.
  CurrentUnpack() = progress;
  unpacking_ = true;
  // The continuation comes back through the main-thread queue, never from the worker.
  UPKFolder::CallBack = nullptr;
  UPKFolder::UnPackFolderAsync(
      Staged(AppDefine::AssetPackFileName()), InstallJournal::AssemblyFolder(staging) + "/",
      [progress](std::int64_t fileSize, std::int64_t processSize) {
        progress->total.store(fileSize);
        progress->done.store(processSize);
        // Must stay the last store: its release order is what makes the two values above visible
        // to RaiseUnpackProgress.
        progress->pending.store(true, std::memory_order_release);
      },
      WhileAlive(this, &GameHotFix::DecompressionToLocalOver));
  SetHotFixUIShow.Invoke(4);
}

// Takes the total first but raises the amount done first: a fileSize of 200 with a processSize of
// 50 goes out as 50, 200, 0.25. An unknown size of 0 gives the fraction 0 and avoids the division.
void GameHotFix::DecompressionNotify(std::int64_t fileSize, std::int64_t processSize) {
  const float fraction = fileSize == 0 ? 0.0f : static_cast<float>(processSize) / static_cast<float>(fileSize);
  GetAssetsProgress.Invoke(static_cast<float>(processSize), static_cast<float>(fileSize), fraction);
}

void GameHotFix::RaiseUnpackProgress() {
  const auto& progress = CurrentUnpack();
  // The exchange takes the flag and clears it in one step, so a report that arrives during the
  // reading sets it again and is raised next time. Several reports between two frames go out as
  // one, with the latest values.
  if (!progress || !progress->pending.exchange(false, std::memory_order_acquire)) return;
  DecompressionNotify(progress->total.load(), progress->done.load());
}

void GameHotFix::DecompressionToLocalOver(const UPKOperation& operation) {
  RaiseUnpackProgress();  // the last values, before the step that follows them
  unpacking_ = false;
  CurrentUnpack().reset();
  if (operation.failed()) {  // the local folder is untouched
    StopWithError(
        StringExtensions::Format("Cannot unpack {0}: {1}", Staged(AppDefine::AssetPackFileName()), operation.error()));
    return;
  }
  // The copying and the commit run in one go on this thread, so they wait a frame, after the last
  // progress has been raised.
  TimeTask::DelayFrameInvoke(1, WhileAlive(this, &GameHotFix::InstallStaged));
}

void GameHotFix::InstallStaged() {
  const std::string staging = AppDefine::LOCAL_TEMP_PATH();
  const std::string assembly = InstallJournal::AssemblyFolder(staging);
  std::string version;
  try {
    // The documents join the unpacked files before the commit, so the version file and the content
    // it describes are put in place by the same step.
    for (const auto& name : ReleaseDocuments()) {
      FileUtility::CopyFile(Staged(name), assembly + "/" + name, true);  // a missing one is skipped
    }
    // Without a staged version file, version stays empty and is passed to Commit that way. An
    // unreadable one throws and ends in the catch below, before anything is committed.
    if (const auto staged = FileUtility::GetVersionInfo(PathType::Cache)) version = staged->Version;
    InstallJournal::Commit(staging, AppDefine::LOCAL_DATA_PATH(), version, Staged(AppDefine::AssetPackFileName()));
  } catch (const std::exception& e) {
    StopWithError(std::string("Cannot install the update: ") + e.what());
    return;
  }
  // The finished package's tries must not count against the next one.
  packageDownloads_ = 0;
  countedDir_.clear();
  // Limits the circle of install, GetLastVersion, download and install: MayDownload refuses once
  // this reaches kMaxInstallsPerStart. The install of the shipped package counts too.
  ++installs_;
  GetLastVersion().Forget();
}

// ---- the server ----------------------------------------------------------------------------

engine::Task<std::optional<VersionInfo>> GameHotFix::FetchReleaseVersion(std::string url) {
  // An empty result means either that the component has gone or that StopWithError has already
  // told the listeners, so the callers just return and report nothing themselves.
  const engine::Ref<GameHotFix> self(this);
  const WebRequestMgr::Answer answer = co_await WebRequestMgr::FetchText(url);
  if (!self) co_return std::nullopt;
  if (!answer.ok) {
    StopWithError("The content server cannot be reached: " + answer.error);
    co_return std::nullopt;
  }
  std::string why;
  std::optional<VersionInfo> release;
  try {
    release = FileUtility::GetVersionInfo(std::string_view(answer.text));
    if (release) (void)Version::Parse(release->Version);
    else why = "the file is empty";
  } catch (const std::exception& e) {
    // release is already filled when Parse is what threw; without the reset the test below would
    // accept a file whose version cannot be read.
    release.reset();
    why = e.what();
  }
  if (!release) {
    StopWithError(StringExtensions::Format("The release version file {0} cannot be read: {1}", url, why));
    co_return std::nullopt;
  }
  // The check gets the text exactly as the server sent it, along with the version read from it. It
  // comes after the parsing because the expected identity contains that version.
  const std::optional<std::string> distrust = co_await DistrustAnnouncement(url, answer.text, release->Version);
  if (!self) co_return std::nullopt;
  if (distrust) {
    StopWithError(StringExtensions::Format("Release version file refused: {0}: {1}", url, *distrust));
    co_return std::nullopt;
  }
  co_return release;
}

engine::Task<> GameHotFix::GetLastVersion() {
  const engine::Ref<GameHotFix> self(this);
  if (HotFixUrl.empty()) {
    OnEnterGame.Invoke();
    co_return;
  }
  const std::optional<VersionInfo> release = co_await FetchReleaseVersion(ReleaseVersionUrl());
  if (!self || !release) co_return;
  // Read again from disk, since this also runs right after InstallStaged, when the value in memory
  // still describes the content before the update.
  CurrentVersionInfo = ReadInstalledVersion();
  SetVersionInfoAction();
  const int r = CheckVersion(release->Version, InstalledVersionText());
  if (r == 2) {
    engine::Log::Error("TODO :此处需要补齐");
    co_return;
  }
  // The release is the same as the installed content or older, so there is nothing to fetch.
  if (r <= 0) {
    OnEnterGame.Invoke();
    co_return;
  }
  const Version releaseVersion = ParseVersionText(release->Version);
  const Version installed = ParseVersionText(InstalledVersionText());
  // Names the step between two builds: a release with revision 3 and build 12 over an installed
  // build 10 gives 3/12_10. RefusePackage expects the signature to name the same starting build.
  HotFixToken = StringExtensions::Format("{0}/{1}_{2}", FolderNumber(releaseVersion.Revision()),
                                         FolderNumber(releaseVersion.Build()), FolderNumber(installed.Build()));
  HotFixDir = StringExtensions::Format("{0}/{1}/{2}/{3}/", HotFixUrl, Channel(), ManifestName(), HotFixToken);
  // Kept because RefusePackage later measures the downloaded package against it. It has to be set,
  // like HotFixDir, before GetHotFix.
  announcedVersion_ = release->Version;
  GetHotFix();
}

engine::Task<> GameHotFix::GetInitAssetOfCDN() {
  const engine::Ref<GameHotFix> self(this);
  if (HotFixUrl.empty()) {
    RuntimeDebug::LogError("Horfix url is enpty");
    co_return;
  }
  const std::string url = ReleaseVersionUrl();
  RuntimeDebug::LogError("GetLastVersion Path：" + url);
  const std::optional<VersionInfo> release = co_await FetchReleaseVersion(url);
  if (!self || !release) co_return;
  CurrentVersionInfo = ReadInstalledVersion();
  SetVersionInfoAction();
  // Nothing is installed on this path, so the release is compared with the version of the app
  // itself. If it is not newer, the game starts without a download.
  const int r = CheckVersion(release->Version, SdkVersionText());
  if (r == 2) co_return;
  if (r <= 0) {
    OnEnterGame.Invoke();
    co_return;
  }
  // The token is still empty: the full package lives in the channel's platform folder.
  HotFixDir = StringExtensions::Format("{0}/{1}/{2}/{3}/", HotFixUrl, Channel(), ManifestName(), HotFixToken);
  announcedVersion_ = release->Version;
  GetHotFix();
}

void GameHotFix::GetHotFix() {
  // MayDownload has already reported the reason when it returns false. The dialog's retry comes
  // back through here as well, so the limits are tested each time the question is asked.
  if (!MayDownload()) return;
  AskForPackage().Forget();
}

engine::Task<> GameHotFix::AskForPackage() {
  const engine::Ref<GameHotFix> self(this);
  const std::string url = PackageUrl();
  // While the server is being asked, 0 keeps the dialog from taking the size of an earlier package
  // for this one.
  HotFixPackageSize = 0;
  // On a pool worker: the frame loop keeps running while the server answers (bounded by the
  // download's time-outs).
  // Held in a variable: g++ destroys a capturing temporary inside a co_await expression twice.
  auto probe = engine::RunOnPool([url] { return DownLoadUtil::ProbeContentLength(url); });
  const DownLoadUtil::ContentLengthAnswer answer = co_await std::move(probe);
  if (!self) co_return;
  if (!answer.error.empty()) {
    StopWithError("The update package cannot be fetched: " + answer.error);
    co_return;
  }
  // Without a length there is no size to show in the question and none to give to
  // HttpDownLoadFile, so the flow stops here.
  if (answer.length <= 0) {
    StopWithError("The content server announces no length for " + url);
    co_return;
  }
  // Set before the event, because DialougeDownloadForm reads it from this object while handling
  // the question.
  HotFixPackageSize = answer.length;
  GetHotFixAssetAction.Invoke(url, WhileAlive(this, &GameHotFix::GetHotFixAsset),
                              WhileAlive(this, &GameHotFix::GetHotFix));
}

void GameHotFix::GetHotFixAsset() {
  // The tries are counted per package folder: another folder starts at 0, while a repeat from
  // DownloadEnd_GetHotFixAsset finds the same folder and counts on.
  if (countedDir_ != HotFixDir) {
    countedDir_ = HotFixDir;
    packageDownloads_ = 0;
  }
  ++packageDownloads_;
  // DownloadEnd_GetHotFixAsset is a coroutine, so the callback is written out to start its task
  // and let go of it.
  const auto end = Action::FromFunction([self = engine::Ref<GameHotFix>(this)] {
    if (GameHotFix* live = self.get()) live->DownloadEnd_GetHotFixAsset().Forget();
  });
  DownLoadUtil* download =
      DownLoadUtil::Get(&sceneObject(), WhileAlive(this, &GameHotFix::ReciveData_GetHotFixAsset), end);
  download->downloadFail = WhileAlive(this, &GameHotFix::DownloadFail);
  download->HttpDownLoadFile(PackageUrl(), Staged(AppDefine::AssetPackFileName()), HotFixPackageSize);
}

void GameHotFix::DownloadFail(std::string message) { StopWithError(message); }

void GameHotFix::ReciveData_GetHotFixAsset(std::int64_t cur, std::int64_t all) {
  const float fraction = all == 0 ? 0.0f : static_cast<float>(cur) / static_cast<float>(all);
  GetAssetsProgress.Invoke(static_cast<float>(cur), static_cast<float>(all), fraction);
}

engine::Task<> GameHotFix::DownloadEnd_GetHotFixAsset() {
  const engine::Ref<GameHotFix> self(this);
  // A copy, because Retry can clear HotFixDir while the loop below is waiting; all documents then
  // still come from one folder.
  const std::string dir = HotFixDir;
  std::vector<std::string> names = ReleaseDocuments();
  names.push_back(AppDefine::Md5Filename());
  const bool signedReleases = !BuildSettings::Get().ReleasePublicKey.empty();
  if (signedReleases) names.push_back(SignatureFileName);
  for (const auto& name : names) {
    const WebRequestMgr::Answer answer = co_await GetFile(dir + name, Staged(name));
    if (!self) co_return;
    // A missing signature is an unsigned release, which the signature check refuses.
    const bool unsigned_ = name == SignatureFileName && answer.status == 404;
    if (!answer.ok && !unsigned_) {
      StopWithError("Cannot fetch the update: " + answer.error);
      co_return;
    }
  }
  const std::optional<Refusal> refusal = RefusePackage();
  if (!refusal) {
    DecompressionToLocal();
    co_return;
  }
  // A refused package is removed whether or not it is fetched again, so it does not stay where the
  // unpack step reads from.
  FileUtility::DeleteFile(Staged(AppDefine::AssetPackFileName()));
  // The count includes the first download: with a limit of 3, the third refused package stops the
  // flow. Refusals without downloadAgain stop at once.
  if (!refusal->downloadAgain || packageDownloads_ >= kMaxPackageDownloads) {
    StopWithError(refusal->message);
    co_return;
  }
  RuntimeDebug::LogError(refusal->message);
  GetHotFixAsset();  // again, without a new question
}

// ---- what a download must be -----------------------------------------------------------------

bool GameHotFix::MayDownload() {
  // Tested before the size is asked, so at the limit no request for the package goes out.
  // HotFixDir must be set already, as both messages name the address.
  if (installs_ >= kMaxInstallsPerStart) {
    StopWithError(StringExtensions::Format(
        "Update stopped after {0} installs in one start: the server announces yet another release ({1})", installs_,
        HotFixDir));
    return false;
  }
  const BuildSettings& settings = BuildSettings::Get();
  if (settings.ReleasePublicKey.empty() && !settings.AllowUnsignedReleases) {
    StopWithError(StringExtensions::Format(
        "Package refused: {0}: unsigned releases are not allowed (no ReleasePublicKey is configured, and "
        "AllowUnsignedReleases is off)",
        PackageUrl()));
    return false;
  }
  return true;
}

// Returns the reason for refusing the version file, or nothing if it may be used. With no key
// configured there is nothing to check against, and MayDownload decides about unsigned releases
// instead.
engine::Task<std::optional<std::string>> GameHotFix::DistrustAnnouncement(std::string url, std::string text,
                                                                          std::string version) const {
  const std::string publicKey = BuildSettings::Get().ReleasePublicKey;
  if (publicKey.empty()) co_return std::nullopt;
  // Everything read of this object is read before the request: the flow may be gone after it.
  const int revision = SdkVersion ? FolderNumber(SdkVersion->Revision()) : 0;
  // The revision is the one that chose the folder in ReleaseVersionUrl. The starting build stays
  // empty because a version file describes a release and not a step between two builds.
  const ReleaseIdentity expected{Channel(), ManifestName(), revision, std::nullopt, version};
  const WebRequestMgr::Answer answer = co_await WebRequestMgr::FetchText(url + ReleaseSignature::AnnouncementSuffix);
  // A 404 means the release has no signature, and CheckAnnouncement judges that case. Other
  // failures say nothing about the release, so they are reported as a failed fetch.
  if (!answer.ok && answer.status != 404) co_return "cannot fetch its signature: " + answer.error;
  std::optional<std::string> signature;
  if (answer.ok) signature = answer.text;
  const SignatureCheck check = ReleaseSignature::CheckAnnouncement(publicKey, text, signature, expected);
  if (check.valid()) co_return std::nullopt;
  co_return check.reason;
}

// Tests the staged files in order: signature and identity if a key is configured, then the
// version, then the digest. The first failure decides; an empty result lets the unpack begin.
// Refusals from the refuse helper are final, while the two that pass true ask for another
// download.
std::optional<GameHotFix::Refusal> GameHotFix::RefusePackage() const {
  const std::string packageUrl = PackageUrl();
  auto refuse = [&packageUrl](const std::string& reason) {
    return Refusal{StringExtensions::Format("Package refused: {0}: {1}", packageUrl, reason)};
  };
  std::string staged;
  try {
    if (const auto info = FileUtility::GetVersionInfo(PathType::Cache)) staged = info->Version;
  } catch (const std::exception&) {
    staged.clear();  // refused below, as a file that is not a version file
  }
  const std::string& publicKey = BuildSettings::Get().ReleasePublicKey;
  if (!publicKey.empty()) {
    // A patch is the step from the installed build; the full package has none.
    const Version announced = ParseVersionText(announcedVersion_);
    std::optional<int> fromBuild;
    // The same number that ends the token: for 3/12_10 the expected starting build is 10. With an
    // empty token it stays unset.
    if (!HotFixToken.empty()) fromBuild = FolderNumber(ParseVersionText(InstalledVersionText()).Build());
    const SignatureCheck check = ReleaseSignature::CheckFolder(
        publicKey, AppDefine::LOCAL_TEMP_PATH(),
        ReleaseIdentity{Channel(), ManifestName(), FolderNumber(announced.Revision()), fromBuild, staged});
    // The files belong to a different release or step, and that is not downloaded again. The other
    // signature failures below are, up to the limit.
    if (check.outcome == SignatureOutcome::WrongIdentity) return refuse(check.reason);
    if (!check.valid()) {
      engine::Log::Error(StringExtensions::Format("{0}: {1}", packageUrl, check.reason));
      return Refusal{StringExtensions::Format("Package signature invalid: {0}", packageUrl), true};
    }
  }
  // Signed or not, a download only moves the content forward, towards the announced release.
  std::optional<Version> stagedVersion;
  try {
    stagedVersion = Version::Parse(staged);
  } catch (const VersionFormatError&) {
    return refuse("its Version.txt is missing or not a version file");
  }
  // Skipped on a first install, where there is no content to fall behind. Equal versions are
  // refused too.
  if (CurrentVersionInfo && CheckVersion(staged, InstalledVersionText()) <= 0) {
    return refuse(
        StringExtensions::Format("it holds {0}, not newer than the installed {1}", staged, InstalledVersionText()));
  }
  // An older version than the announced one passes: after the install GetLastVersion compares
  // again and takes the next step.
  if (CheckVersion(staged, announcedVersion_) > 0) {
    return refuse(StringExtensions::Format("it holds {0}, newer than the announced {1}", staged, announcedVersion_));
  }
  // The parts are compared as parsed, without FolderNumber, so an absent revision and a revision
  // of 0 do not match.
  if (stagedVersion->Revision() != ParseVersionText(announcedVersion_).Revision()) {
    return refuse(StringExtensions::Format("it holds {0}, not a release of the announced {1}'s revision", staged,
                                           announcedVersion_));
  }
  const std::optional<std::string> expected = ReadMd5File(Staged(AppDefine::Md5Filename()));
  std::string actual;
  try {
    actual = Utility::GetFileMD5Code(Staged(AppDefine::AssetPackFileName()));
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
  }
  // A failed hash leaves actual empty. It is tested on its own so that an empty expected digest
  // cannot match it.
  if (!expected || actual.empty() || *expected != actual) {
    return Refusal{StringExtensions::Format("Package digest mismatch: {0}", packageUrl), true};
  }
  return std::nullopt;
}

}  // namespace skiff
