/*
 * Drives the installer window through three tabs. The initial view's folder and options go into
 * the script state. OnBtnInstall checks the package, the folder, the backup path and the free
 * space; StartInstall then shows the progress view and starts InstallWorker on its own thread. The
 * worker runs the install manager's events and posts kInstallDoneMessage, which sets the bar to
 * its maximum, and the next progress tick calls FinishInstall. That shows the completion view or
 * starts the product directly. installing_ is set from just before the worker starts until its
 * done message, and while it is set, closes, log-offs and damaged-package reports are refused or
 * deferred.
 */
#include "dialog/dlg_install.h"

#include <process.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "core/encoding.h"
#include "core/handles.h"
#include "core/system_dll.h"
#include "core/trace.h"
#include "dialog/dialog_script.h"
#include "dialog/install_rules.h"
#include "dialog/skin_contract.h"
#include "installer/install_mgr.h"
#include "core/launch.h"
#include "core/outcome.h"
#include "payload/payload_check.h"
#include "script/engine.h"
#include "script/file_ops.h"
#include "script/function_ref.h"
#include "script/native_args.h"
#include "script/system_actions.h"
#include "stats/stat_module.h"
#include "ui/button.h"
#include "ui/container.h"
#include "ui/label.h"
#include "ui/option.h"
#include "ui/progress.h"
#include "ui/ui_actions.h"
#include "ui/rich_edit.h"
#include "ui/base/skin_texts.h"

namespace kw {

namespace {

using namespace DuiLib;


// Sent, not posted, to the listen window when the install finishes.
constexpr UINT kListenFinishedMessage = 3014;
// Only a script app id equal to this shows the search-server option and cycles the install view's
// background.
constexpr int kAnimatedAppId = 163;
// Progress timer period, in milliseconds.
constexpr UINT kProgressPeriod = 300;
constexpr int kDefaultProgressMaximum = 100;
// Reasons passed as wParam of WM_CLOSE by the handlers below.
constexpr WPARAM kCloseAfterFinish = 1;
constexpr WPARAM kCloseConfirmed = 2;
constexpr WPARAM kCloseDamaged = 3;

// A control of the expected class (derived classes count), else null.
template <class T>
T* Typed(CControlUI* control) {
  // dynamic_cast of a null pointer gives null, so a missing control and a control of another class
  // both end up null.
  return dynamic_cast<T*>(control);
}

std::wstring ProgramFilesFolder() {
  wchar_t folder[MAX_PATH] = {};
  // "" when the shell cannot give the folder.
  return ShellSpecialFolder(CSIDL_PROGRAM_FILES, folder) ? std::wstring(folder) : std::wstring();
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Any attributes count, whatever kind of entry the path names.
  return attributes != INVALID_FILE_ATTRIBUTES;
}

// Where the folder dialog opens: the field's folder, else its parent, else
// the program-files folder.
std::wstring StartFolder(const std::wstring& fieldText) {
  if (!fieldText.empty() && FolderExists(fieldText)) return fieldText;
  // Cut to MAX_PATH, then to the last separator: a missing "C:\Apps\Tool" tries "C:\Apps"; text
  // without a separator gives "", so the program-files folder.
  std::wstring parent = fieldText.substr(0, MAX_PATH);
  const std::size_t separator = parent.find_last_of(L"\\/");
  parent.resize(separator == std::wstring::npos ? 0 : separator);
  if (!parent.empty() && FolderExists(parent)) return parent;
  return ProgramFilesFolder();
}

// The folder a person picks, or nothing when the dialog cannot be had or is
// cancelled.
std::wstring PickFolder(HWND owner, const std::wstring& startFolder) {
  ComPtr<IFileOpenDialog> dialog;
  // Needs COM on this thread; without the dialog object nothing is picked.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              dialog.ReceiveVoid())))
    return {};
  using CreateItemFn = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);
  ComPtr<IShellItem> start;
  // Looked up at run time from shell32; when it is missing or the start folder does not parse, the
  // dialog opens wherever it chooses.
  if (auto createItem = Shell32().Proc<CreateItemFn>("SHCreateItemFromParsingName");
      createItem && SUCCEEDED(createItem(startFolder.c_str(), nullptr, IID_IShellItem, start.ReceiveVoid()))) {
    dialog->SetDefaultFolder(start.Get());
    dialog->SetFolder(start.Get());
  }
  // SetOptions replaces the whole option set with folder picking alone.
  dialog->SetOptions(FOS_PICKFOLDERS);
  // A cancel comes back as a failing HRESULT and ends here with "".
  if (FAILED(dialog->Show(owner))) return {};
  ComPtr<IShellItem> result;
  if (FAILED(dialog->GetResult(result.Receive())) || !result) return {};
  PWSTR path = nullptr;
  if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return {};
  // The shell's string is freed when the function returns, after the return statement has built
  // the std::wstring from it.
  const UniqueCoTaskMem owned(path);
  return path;
}

// The folders of `path` that do not exist yet, outermost first.
std::vector<std::wstring> MissingFolders(const std::wstring& path) {
  std::vector<std::wstring> missing;
  // Taken before IsUsablePath creates anything, so the list names the folders that test may make.
  for (std::wstring& folder : dialog::FolderChain(path))
    if (!FolderExists(folder)) missing.push_back(std::move(folder));
  return missing;
}

// Takes back the folders the folder test made, innermost first; a folder
// that is no longer empty stays.
void RemoveMadeFolders(const std::vector<std::wstring>& made) {
  // Reverse order removes a child before its parent; RemoveDirectoryW fails on a folder that is
  // not empty, which leaves it in place.
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) RemoveDirectoryW(folder->c_str());
}

std::uint64_t FreeBytesOfVolume(const std::wstring& path) {
  // The first two characters are the volume, e.g. "C:" from "C:\Program Files\App"; a failed query
  // reports 0, which fails any nonzero need.
  const std::wstring volume = path.substr(0, 2);
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER totalFree{};
  if (!GetDiskFreeSpaceExW(volume.c_str(), &available, &total, &totalFree)) return 0;
  return totalFree.QuadPart;
}

std::uint64_t PayloadSize() {
  const HMODULE self = GetModuleHandleW(nullptr);
  // Size in bytes of the executable's own payload resource, 0 when it is absent; StartInstall
  // turns it into the progress pace.
  const HRSRC payload = FindResourceW(self, L"APP.7Z", L"_7Z");
  return payload ? SizeofResource(self, payload) : 0;
}

}  // namespace

bool CheckDir(const std::wstring& path, const std::wstring& baseName) {
  DebugTrace(L"CheckDir %s, %s", path.c_str(), baseName.c_str());
  return dialog::EndsWithBaseName(path, baseName);
}

bool IsUsablePath(const std::wstring& path) {
  using DriveNumberFn = int(WINAPI*)(LPCWSTR);
  using CreateFolderFn = int(WINAPI*)(HWND, LPCWSTR, const SECURITY_ATTRIBUTES*);
  const auto driveNumber = Shlwapi().Proc<DriveNumberFn>("PathGetDriveNumberW");
  const auto createFolder = Shell32().Proc<CreateFolderFn>("SHCreateDirectoryExW");
  // Both functions are resolved at run time; if either is missing, or the path has no drive letter
  // (PathGetDriveNumberW gives -1), the path is refused before anything is created.
  if (!driveNumber || !createFolder || driveNumber(path.c_str()) == -1) return false;
  const int result = createFolder(nullptr, path.c_str(), nullptr);
  // SHCreateDirectoryExW returns an error code, not a BOOL; an entry that already exists counts as
  // usable.
  return result == ERROR_SUCCESS || result == ERROR_FILE_EXISTS || result == ERROR_ALREADY_EXISTS;
}

const NotifyMap* CDlgInstall::ClassMessageMap() {
  // Each entry maps a notification type and control name to a handler; the timer and firstframe
  // entries name no control, and the empty entry ends the table.
  static const NotifyMapEntry entries[] = {
      {L"click", L"BtnClose", NotifyHandlerOf(&CDlgInstall::OnBtnClose)},
      {L"click", L"BtnLicenceLink", NotifyHandlerOf(&CDlgInstall::OnBtnLicenceLink)},
      {L"click", L"BtnInstall", NotifyHandlerOf(&CDlgInstall::OnBtnInstall)},
      {L"click", L"BtnSelectPath", NotifyHandlerOf(&CDlgInstall::OnBtnSelectPath)},
      {L"click", L"BtnStart", NotifyHandlerOf(&CDlgInstall::OnBtnStart)},
      {L"selectchanged", L"CheckLicence", NotifyHandlerOf(&CDlgInstall::OnCheckLicenceChanged)},
      {L"timer", nullptr, NotifyHandlerOf(&CDlgInstall::OnTimer)},
      {L"firstframe", nullptr, NotifyHandlerOf(&CDlgInstall::OnFirstFrame)},
      {},
  };
  // Chained to the base class's map.
  static const NotifyMap map{WindowImplBase::ClassMessageMap(), entries};
  return &map;
}

const NotifyMap* CDlgInstall::GetMessageMap() const { return ClassMessageMap(); }

void CDlgInstall::InitWindow() {
  // The icon follows the first frame (OnFirstFrame): handing it to the
  // window manager costs more than drawing the whole window.
  const std::wstring title = DialogScript::ReadString("global_product_name") + SkinText(TextId::kTitleSuffix);
  SetWindowTextW(GetHWND(), title.c_str());

  CPaintManagerUI& manager = paintManager_;
  // Each control is found by name and checked for its class; a missing or mistyped one stays null,
  // and every handler tests for null before use.
  tabMain_ = Typed<CTabLayoutUI>(manager.FindControl(dialog::kTabMain.name));
  initView_ = Typed<CVerticalLayoutUI>(manager.FindControl(dialog::kInitView.name));
  installView_ = Typed<CVerticalLayoutUI>(manager.FindControl(dialog::kInstallView.name));
  completeView_ = Typed<CVerticalLayoutUI>(manager.FindControl(dialog::kCompleteView.name));
  captionButtons_ = Typed<CHorizontalLayoutUI>(manager.FindControl(dialog::kCaptionButtons.name));
  if (initView_) {
    // Searched inside their own view only, so a control of the same name elsewhere in the skin is
    // not taken.
    installButton_ = Typed<CButtonUI>(manager.FindSubControlByName(initView_, dialog::kInstallButton.name));
    pathField_ = Typed<CRichEditUI>(manager.FindSubControlByName(initView_, dialog::kPathField.name));
    desktopLaunch_ = Typed<COptionUI>(manager.FindSubControlByName(initView_, dialog::kDesktopLaunch.name));
    autoStartup_ = Typed<COptionUI>(manager.FindSubControlByName(initView_, dialog::kAutoStartup.name));
    licence_ = Typed<COptionUI>(manager.FindSubControlByName(initView_, dialog::kLicence.name));
  }
  if (installView_) {
    progress_ = Typed<CProgressUI>(manager.FindSubControlByName(installView_, dialog::kProgress.name));
    progressText_ = Typed<CLabelUI>(manager.FindSubControlByName(installView_, dialog::kProgressText.name));
    // The install ends at the maximum: one below 1 would end it at the first
    // tick, while the worker still runs.
    if (progress_ && progress_->GetMaxValue() < 1) progress_->SetMaxValue(kDefaultProgressMaximum);
  }
  if (completeView_) {
    numberBoxes_ = Typed<CHorizontalLayoutUI>(manager.FindSubControlByName(completeView_, dialog::kNumberBoxes.name));
    startButton_ = Typed<CButtonUI>(manager.FindSubControlByName(completeView_, dialog::kStartButton.name));
  }

  // Any other app id hides the search-server option.
  if (DialogScript::ReadInteger("global_app_id") != kAnimatedAppId && initView_) {
    if (auto* searchServer = Typed<COptionUI>(manager.FindSubControlByName(initView_, dialog::kSearchServer.name)))
      searchServer->SetVisible(false);
  }

  // DPI is applied before the view is filled and the window centred, so centring uses the scaled
  // size.
  ApplyMonitorDpi();
  InitInitView();
  CenterWindow();
  // The script's boxes on this thread disable the window while they wait.
  SetScriptBoxOwner(GetHWND());

  // A damaged package is told as soon as the check knows, not at the click.
  if (payloadCheck_) {
    const HWND window = GetHWND();
    // Runs on the check's thread: it captures the handle rather than this and only posts, leaving
    // the refusal to the window thread.
    payloadCheck_->WhenDone([window](PayloadState state) {
      if (state == PayloadState::kDamaged) ::PostMessageW(window, kPackageDamagedMessage, 0, 0);
    });
  }
}

bool CDlgInstall::RefuseDamagedPackage() {
  // No check at all, or a package not found damaged, lets the install go on.
  if (!payloadCheck_ || payloadCheck_->Result() != PayloadState::kDamaged) return false;
  // Told once: a later call, whether from a click or the posted message, refuses again without a
  // second box.
  if (damagedTold_) return true;
  damagedTold_ = true;
  // Recorded before the box, so the run ends as damaged whatever closes the window.
  outcome_ = ExitCode::kDamagedPackage;
  AskOwned(SkinText(TextId::kDamagedPackage), SkinText(TextId::kDamagedPackageCaption), MB_OK | MB_ICONERROR);
  // Posted, so the close runs after the current handler has returned.
  PostMessage(WM_CLOSE, kCloseDamaged, 0);
  return true;
}

void CDlgInstall::OnFirstFrame(TNotifyUI&) { SetIcon(128); }

void CDlgInstall::ApplyMonitorDpi() { CPaintManagerUI::SetAllDPI(CPaintManagerUI::GetMonitorDpi(GetHWND())); }

void CDlgInstall::InitInitView() {
  if (!initView_) return;
  const bool startupVisible = DialogScript::ReadBool("global_startup_check_visable");
  const bool startupChecked = DialogScript::ReadBool("global_startup_check");
  if (autoStartup_) {
    autoStartup_->SetVisible(startupVisible);
    autoStartup_->Selected(startupChecked, true);
  }
  if (!pathField_) return;
  const std::wstring text = pathField_->GetText();
  DebugTrace(L"%s", text.c_str());
  // One placeholder is resolved per call, every occurrence of its token replaced; an empty script
  // value leaves the skin's text.
  const auto placeholder = dialog::FindPlaceholder(text);
  if (!placeholder) return;
  DebugTrace(L"%s", placeholder->name.c_str());
  const std::wstring value = DialogScript::ReadString(WideToUtf8(placeholder->name).c_str());
  if (value.empty()) return;
  const std::wstring resolved = dialog::ReplaceAll(text, placeholder->token, value);
  pathField_->SetText(resolved);
  DebugTrace(L"-----------------------------");
  DebugTrace(L"%s", resolved.c_str());
  DebugTrace(L"-----------------------------");
}

void CDlgInstall::OnCheckLicenceChanged(TNotifyUI&) {
  // The install button follows the licence box; with either control missing, the button keeps its
  // skin state.
  if (licence_ && installButton_) installButton_->SetEnabled(licence_->IsSelected());
}

void CDlgInstall::OnBtnLicenceLink(TNotifyUI&) {
  const std::wstring url = DialogScript::ReadString("global_licence_url");
  // The script's URL goes to the shell, which opens it with its default handler.
  ShellExecuteCall(nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CDlgInstall::OnBtnSelectPath(TNotifyUI&) {
  if (!pathField_) return;
  const std::wstring start = StartFolder(pathField_->GetText());
  DebugTrace(L"%s", start.c_str());
  const std::wstring picked = PickFolder(GetHWND(), start);
  const std::wstring baseName = DialogScript::ReadString("global_install_basepath");
  CheckDir(picked, baseName);
  // A cancelled pick gives "", and the field changes only when FolderForPick yields a folder.
  if (auto folder = dialog::FolderForPick(picked, baseName)) pathField_->SetText(*folder);
}

int CDlgInstall::AskOwned(const std::wstring& text, const std::wstring& caption, UINT flags) {
  // Owned by this window, so the box is modal to it.
  return CurrentSystemActions().ownedMessageBox(GetHWND(), text, caption, flags);
}

void CDlgInstall::OnBtnInstall(TNotifyUI&) {
  // One install per window, whatever is clicked while a box of this click
  // waits (an event may show one without owner).
  if (installRequested_ || !pathField_) return;
  // Set before any box can pump messages, so a second click while one waits returns at once.
  installRequested_ = true;
  // Every early return undoes the request and drops the shutdown block reason if one was made, so
  // Install can be clicked again.
  ScopeGuard notStarted([this] {
    if (installing_) ShutdownBlockReasonDestroy(GetHWND());
    installRequested_ = installing_ = false;
  });
  // Before anything on the machine changes, the folder test included.
  if (RefuseDamagedPackage()) return;
  const std::wstring fieldText = pathField_->GetText();
  // The folder test creates the folder. The script must still see whether the
  // installation makes it (the uninstaller removes only a folder an
  // installation made), and a stop below must not leave empty folders behind.
  const std::vector<std::wstring> made = MissingFolders(fieldText);
  if (!IsUsablePath(fieldText)) {
    RemoveMadeFolders(made);
    AskOwned(SkinText(TextId::kInvalidInstallPath), SkinText(TextId::kInvalidInstallPathCaption),
             MB_OK | MB_ICONWARNING);
    return;
  }
  RemoveMadeFolders(made);
  const std::wstring path = dialog::InstallPathForScript(fieldText);
  // The field's user data names the script variable that receives the path.
  DialogScript::Write(WideToUtf8(pathField_->GetUserData()), path);

  CControlUI* optionsRoot = initView_;
  // Every option in the init view, hidden or not and the licence box included, writes its state
  // under the key in its user data.
  for (CControlUI* option : paintManager_.FindSubControlsByClass(optionsRoot, L"OptionUI")) {
    if (auto* typed = Typed<COptionUI>(option)) DialogScript::Write(WideToUtf8(typed->GetUserData()), typed->IsSelected());
  }

  const std::wstring backupPath = DialogScript::ReadString("BackUpPath");
  if (!backupPath.empty()) {
    DebugTrace(L"backpath = %s", backupPath.c_str());
    // Checked only when the script set a backup path.
    if (!IsUsablePath(backupPath)) {
      AskOwned(SkinText(TextId::kInvalidBackupPath), SkinText(TextId::kInvalidBackupPathCaption),
               MB_OK | MB_ICONWARNING);
      return;
    }
  }

  const std::uint64_t freeBytes = FreeBytesOfVolume(path);
  const std::wstring requiredText = DialogScript::ReadString("global_need_disk_space");
  const auto required = dialog::ParseRequiredBytes(requiredText);
  // A value that does not parse asks for nothing, as a missing one does.
  if (!required) DebugTrace(L"global_need_disk_space not a number: %s", requiredText.c_str());
  // An unparsed value gives value_or(0), so the test is false and *required is read only when it
  // holds a value; e.g. 5 GB free against 8 GB needed shows the box.
  if (freeBytes < required.value_or(0)) {
    AskOwned(dialog::NotEnoughSpaceText(*required), SkinText(TextId::kNotEnoughSpaceCaption),
             MB_OK | MB_ICONINFORMATION);
    return;
  }

  // A close, a log-off or a restart waits from here on: QRVSE_BeforeInstall
  // may show a box. The reason stands until the install ends.
  installing_ = true;
  // The reason lets the system name this window while a log-off waits; OnQueryEndSession refuses
  // while installing_ is set.
  ShutdownBlockReasonCreate(GetHWND(), SkinText(TextId::kShutdownBlocked).c_str());
  // Runs on the window thread before any worker exists.
  CInstallMgr::Instance().BeforeInstall();
  // A skin without the progress controls stops here, and the guard resets the flags and drops the
  // reason.
  if (!StartInstall()) return;
  // From here installRequested_ stays set, so no second worker can start.
  notStarted.Dismiss();
  const std::shared_ptr<KWStatModule> stats = KWStatModule::GetInstance();
  // Reports the two options' final states once the install is under way.
  stats->ReportAction(desktopLaunch_ && desktopLaunch_->IsSelected() ? 25103 : 25104);
  stats->ReportAction(autoStartup_ && autoStartup_->IsSelected() ? 25105 : 25106);
}

bool CDlgInstall::StartInstall() {
  // Without any one of these the window changes nothing.
  if (!tabMain_ || !installView_ || !progress_ || !captionButtons_) return false;
  tabMain_->SelectItem(installView_, true);
  captionButtons_->SetVisible(false);
  // The pace derived from the payload size goes into the script before the worker runs its events.
  DialogScript::Write("global_install_progress_elapse", static_cast<double>(dialog::ProgressElapse(PayloadSize())));
  // Read before the worker holds the state for the whole installation.
  const bool animated = DialogScript::ReadInteger("global_app_id") == kAnimatedAppId;

  // _beginthreadex returns 0 on failure; the window handle is the worker's only argument, so it
  // reports back by posting.
  worker_ = UniqueHandle(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &InstallWorker, GetHWND(), 0, nullptr)));
  if (!worker_) {
    // Without a worker nothing installs; finish as the worker would have.
    DebugTrace(L"install worker not started: %d", static_cast<int>(GetLastError()));
    // Takes the normal finishing path: HandleCustomMessage records kFailed because worker_ is
    // empty.
    PostMessage(kInstallDoneMessage, 0, 0);
  }

  progress_->SetValue(0);
  paintManager_.SetTimer(progress_, kProgressTimer, kProgressPeriod);
  // Until here the view's tag holds the background period in milliseconds from the skin; reset to
  // 0, it becomes the background index that OnTimer advances.
  if (animated) paintManager_.SetTimer(installView_, kBackgroundTimer, static_cast<UINT>(installView_->GetTag()));
  installView_->SetTag(0);
  return true;
}

unsigned __stdcall CDlgInstall::InstallWorker(void* window) {
  CInstallMgr& manager = CInstallMgr::Instance();
  // Off the window thread: OnInstall, then BeforeComplete, and only then is the window told.
  manager.OnInstall();
  manager.BeforeComplete();
  ::PostMessageW(static_cast<HWND>(window), kInstallDoneMessage, 0, 0);
  return 0;
}

void CDlgInstall::OnTimer(TNotifyUI& notification) {
  CControlUI* sender = notification.sender;
  if (sender && sender == installView_ && notification.wParam == kBackgroundTimer) {
    // The tag carries the image index from tick to tick.
    const int index = dialog::NextBackgroundIndex(installView_->GetTag());
    installView_->SetTag(static_cast<UINT_PTR>(index));
    installView_->SetBkImage(dialog::BackgroundImage(index));
  } else if (sender && sender == progress_ && notification.wParam == kProgressTimer) {
    // Each tick advances the bar by NextProgressValue and writes the new position for the script.
    progress_->SetValue(dialog::NextProgressValue(progress_->GetValue(), progress_->GetMaxValue()));
    UpdateProgressText();
    DialogScript::Write("global_install_progress_pos", static_cast<double>(progress_->GetValue()));
    // Normally reached after the done message has set the bar to its maximum, so the worker's
    // result is known here.
    if (progress_->GetValue() >= progress_->GetMaxValue()) FinishInstall(installResult_);
  }
}

void CDlgInstall::UpdateProgressText() {
  if (progressText_ && progress_) progressText_->SetText(dialog::ProgressText(progress_->GetValue()));
}

LRESULT CDlgInstall::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (message == kPackageDamagedMessage) {
    // Ignored while the worker runs, since a close is refused then anyway.
    if (!installing_) RefuseDamagedPackage();
    return 0;
  }
  if (message == WM_QUERYENDSESSION) return OnQueryEndSession();
  if (message == WM_ENDSESSION) {
    OnEndSession(wParam != FALSE);
    return 0;
  }
  if (message == kInstallDoneMessage) {
    // Cleared first, so closes and session ends are accepted again.
    installing_ = false;
    // Without a worker nothing was installed.
    outcome_ = worker_ ? CompletedInstallCode() : ExitCode::kFailed;
    ShutdownBlockReasonDestroy(GetHWND());
    if (progress_) {
      // The result taken from wParam is the number ShowNumber shows later.
      installResult_ = static_cast<int>(wParam);
      // Forcing the maximum makes the next progress tick call FinishInstall.
      progress_->SetValue(progress_->GetMaxValue());
    }
    // Pending writes land now that the state is free.
    DialogScript::Flush();
  }
  // Everything else, the done message included, goes on to the base class.
  return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
}

void CDlgInstall::FinishInstall(int result) {
  if (!tabMain_ || !startButton_ || !captionButtons_ || !installView_ || !progress_) return;
  // Timers stop first so no later tick calls FinishInstall again.
  paintManager_.KillTimer(installView_, kBackgroundTimer);
  paintManager_.KillTimer(progress_, kProgressTimer);
  progress_->SetValue(progress_->GetMaxValue());
  UpdateProgressText();
  // Paints the full bar before the synchronous send below can block.
  RedrawWindow(GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  captionButtons_->SetVisible(true);
  ::SendMessageW(listenWindow_, kListenFinishedMessage, 0, 0);
  BringToFront(GetHWND());
  // When the script turns the completion view off or the skin lacks it, the product starts at once
  // and the window closes.
  if (DialogScript::ReadBool("global_show_completewindow") && completeView_) {
    tabMain_->SelectItem(completeView_, false);
    startButton_->SetFocus();
    ShowNumber(result);
  } else {
    LaunchApp();
  }
}

void CDlgInstall::ShowNumber(int value) {
  if (!numberBoxes_) return;
  // Cleared first so a repeated call does not append.
  numberBoxes_->RemoveAll();
  // One boxed label per character: 305 gives "3", "0", "5", and -2 gives "-" and "2".
  for (const wchar_t digit : std::to_wstring(value)) {
    auto* box = new CHorizontalLayoutUI;
    box->SetFixedWidth(28);
    box->SetFixedHeight(36);
    auto* label = new CLabelUI;
    label->SetFixedWidth(24);
    label->SetText(std::wstring(1, digit));
    label->SetAttribute(L"borderround", L"2,2");
    label->SetAttribute(L"bordercolor", L"#FF1FC880");
    label->SetAttribute(L"bordersize", L"1,1,2,2");
    label->SetAttribute(L"align", L"center");
    label->SetAttribute(L"valign", L"vcenter");
    label->SetFont(18);
    label->SetTextColor(0xFF1FC880);
    label->SetAttribute(L"horzpaddingcenter", L"true");
    box->Add(label);
    numberBoxes_->Add(box);
  }
}

void CDlgInstall::OnBtnStart(TNotifyUI&) { LaunchApp(); }

void CDlgInstall::LaunchApp() {
  // The path is read back from the script and expanded before the main program's name is joined to
  // it.
  const std::wstring folder = ExpandPath(DialogScript::ReadString("global_install_path"));
  const std::wstring program = dialog::ProgramPath(folder, DialogScript::ReadString("global_main_app_name"));
  const std::wstring parameters = DialogScript::ReadString("global_start_parameter");
  if (DialogScript::ReadBool("global_startuseexplorer_level")) {
    DebugTrace(L"ProcessLauncherExplorerLevel~!\r\n");
    ExplorerLaunch(program, parameters);
  } else {
    ShellExecuteCall(nullptr, program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
  }
  // AfterComplete runs once the launch is asked for, then the window closes with the after-finish
  // reason.
  CInstallMgr::Instance().AfterComplete();
  PostMessage(WM_CLOSE, kCloseAfterFinish, 0);
}

void CDlgInstall::OnBtnClose(TNotifyUI&) {
  // On the completion view the install is over, so the window closes without asking.
  if (completeView_ && completeView_->IsVisible()) {
    Close(kCloseAfterFinish);
    return;
  }
  const int answer =
      AskOwned(SkinText(TextId::kConfirmClose), SkinText(TextId::kConfirmCloseCaption), MB_OKCANCEL | MB_ICONQUESTION);
  // Only OK closes, posted so it runs after the box is gone; OnClose still refuses it while the
  // worker runs.
  if (answer == IDOK)
    PostMessage(WM_CLOSE, kCloseConfirmed, 0);
}

LRESULT CDlgInstall::OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (installing_) {
    // The worker still runs script events: closing now would release the
    // script state under it. The window stays until the install ends.
    DebugTrace(L"close refused while installing");
    // handled keeps the base class from closing the window.
    handled = TRUE;
    return 0;
  }
  return WindowImplBase::OnClose(message, wParam, lParam, handled);
}

LRESULT CDlgInstall::OnQueryEndSession() {
  // TRUE lets the session end.
  if (!installing_) return TRUE;
  // The reason stands from the install's start; the system shows it beside
  // the window while the log-off or restart waits.
  DebugTrace(L"log-off or restart refused while installing");
  return FALSE;
}

void CDlgInstall::OnEndSession(bool ending) {
  // Windows may end the process once this returns: the worker finishes its
  // events first. Its end message is not awaited; nothing follows it here.
  if (ending && installing_ && worker_) WaitForSingleObject(worker_.Get(), INFINITE);
}

LRESULT CDlgInstall::OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // Boxes shown from now on have no window to disable.
  SetScriptBoxOwner(nullptr);
  // WM_QUIT ends the message loop that RunInstallDialog runs.
  PostQuitMessage(0);
  return WindowImplBase::OnDestroy(message, wParam, lParam, handled);
}

}  // namespace kw
