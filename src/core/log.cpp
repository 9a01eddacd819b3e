#include "core/log.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>

#include <spdlog/details/file_helper.h>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/sink.h>

#include "core/encoding.h"
#include "core/folder_walk.h"

namespace kw {

namespace {

constexpr std::size_t kLogPathUnits = MAX_PATH;

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

std::string_view FileNameOnly(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A line as spdlog's pattern "[%Y-%m-%d %H:%M:%S.%e] [%l] [%t] %v" writes it
// in local time, for example "[2026-12-09 14:03:07.042] [info] [1234] text",
// ended by spdlog's end of line. Written here, not by the pattern formatter:
// that one brings every flag it knows along (about 45 KB of code).
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& message, spdlog::memory_buf_t& line) override {
    using std::chrono::duration_cast;
    const auto sinceEpoch = message.time.time_since_epoch();
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch) -
                              duration_cast<std::chrono::seconds>(sinceEpoch);
    const std::tm local = spdlog::details::os::localtime(spdlog::log_clock::to_time_t(message.time));
    fmt::format_to(std::back_inserter(line), "[{}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}] [{}] [{}] ",
                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec, static_cast<unsigned>(milliseconds.count()),
                   spdlog::level::to_string_view(message.level), message.thread_id);
    line.append(message.payload.begin(), message.payload.end());
    line.append(std::string_view(SPDLOG_EOL));
  }

  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

// spdlog's daily file sink with the line above: the file of the day
// ("Install_2026-12-09.log" for "Install.log", appended to), and from 23:59
// on the next day's. Not the daily_file_sink itself: every sink built on
// spdlog's base_sink carries the pattern formatter along.
class DailyFileSink final : public spdlog::sinks::sink {
 public:
  explicit DailyFileSink(std::string baseFile) : baseFile_(std::move(baseFile)) {
    OpenDayOf(spdlog::log_clock::now());
  }

  void log(const spdlog::details::log_msg& message) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (message.time >= nextDay_) OpenDayOf(message.time);
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    file_.write(line);
  }

  void flush() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    file_.flush();
  }

  // The line's form is fixed; only a formatter object may replace it.
  void set_pattern(const std::string&) override {
    spdlog::throw_spdlog_ex("the installer's log writes a fixed line; set a formatter instead");
  }

  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    formatter_ = std::move(formatter);
  }

 private:
  void OpenDayOf(spdlog::log_clock::time_point time) {
    const std::tm day = spdlog::details::os::localtime(spdlog::log_clock::to_time_t(time));
    file_.open(spdlog::sinks::daily_filename_calculator::calc_filename(baseFile_, day), false);
    // The next file starts at 23:59 (today's when that is still ahead).
    const auto now = spdlog::log_clock::now();
    std::tm turn = spdlog::details::os::localtime(spdlog::log_clock::to_time_t(now));
    turn.tm_hour = 23;
    turn.tm_min = 59;
    turn.tm_sec = 0;
    const auto turnTime = spdlog::log_clock::from_time_t(std::mktime(&turn));
    nextDay_ = turnTime > now ? turnTime : turnTime + std::chrono::hours(24);
  }

  std::mutex mutex_;
  std::string baseFile_;
  spdlog::details::file_helper file_;
  spdlog::log_clock::time_point nextDay_;
  std::unique_ptr<spdlog::formatter> formatter_ = std::make_unique<LineFormatter>();
};

}  // namespace

CKWBaseLog& CKWBaseLog::Instance() {
  static CKWBaseLog instance;
  return instance;
}

CKWBaseLog::~CKWBaseLog() { logger_.reset(); }

std::string CKWBaseLog::TodaysLogName(const std::string& baseName) {
  const std::tm local = LocalNow();
  return fmt::format("{}_{}-{:02d}-{:02d}.log", baseName, local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday);
}

void CKWBaseLog::DeleteOldLogs(const std::string& folder, const std::string& baseName) {
  const std::string today = TodaysLogName(baseName);
  // The paths come in the ANSI code page, as the log's own path does.
  const std::wstring wideFolder = ToWide(CP_ACP, folder);
  const std::wstring wideToday = ToWide(CP_ACP, today), wideBase = ToWide(CP_ACP, baseName);
  const bool listed = ForEachMatch(wideFolder + L"\\*.*", [&](const WIN32_FIND_DATAW& entry) {
    const std::wstring name = entry.cFileName;
    if (name == wideToday) return;
    if (name.substr(0, name.find(L'_')) == wideBase) DeleteFileW((wideFolder + L"\\" + name).c_str());
  });
  if (!listed) std::fputs("搜索失败!\n", stdout);
}

void CKWBaseLog::InitLogger(const char* ansiPath) {
  // The path must fit the fixed path buffer; a longer one is refused rather
  // than cut, so nothing is ever written to a different place.
  if (!ansiPath || std::strlen(ansiPath) >= kLogPathUnits) {
    OutputDebugStringA("InitLogger: log path too long, logging is off");
    return;
  }
  const std::string path = ansiPath;
  const auto slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  std::string baseName = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const auto dot = baseName.rfind('.'); dot != std::string::npos && dot > 0) baseName.resize(dot);

  DeleteOldLogs(folder, baseName);

  try {
    auto logger = std::make_shared<spdlog::logger>("both", std::make_shared<DailyFileSink>(path));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    logger_ = std::move(logger);
  } catch (const spdlog::spdlog_ex& e) {
    logger_.reset();
    OutputDebugStringA(e.what());
  } catch (...) {
    logger_.reset();
    OutputDebugStringA("Unknown exception in InitLogger");
  }
}

void CKWBaseLog::WriteInfo(const char* sourceFile, const char* function, int line,
                           fmt::string_view format, fmt::format_args args) {
  try {
    std::string text = fmt::format("[{} {}: {}] ", FileNameOnly(sourceFile), function, line);
    text += fmt::vformat(format, args);
    logger_->info(text);
  } catch (...) {
    // A bad format in a log line must never take the installer down.
  }
}

}  // namespace kw
