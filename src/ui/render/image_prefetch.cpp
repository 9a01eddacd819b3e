/*
 * Decodes a skin's first-view images on a worker thread and hands them to the window's first paint
 * through Take. Run publishes the request list under the mutex and sets planned_. Every public
 * method waits for planned_ first, so items_ is never resized while they read it. Each item goes
 * from waiting to decoding, then to decoded or failed, unless Take claims it while it still waits.
 * Every change of state is followed by a notify.
 */
#include "ui/render/image_prefetch.h"

#include <algorithm>
#include <system_error>

#include "ui/base/dpi_scale.h"
#include "ui/render/image_loader.h"
#include "ui/skin/markup.h"
#include "ui/skin/resource_settings.h"
#include "ui/render/system_libraries.h"
#include "ui/base/value_parse.h"

namespace DuiLib {

CImagePrefetch::CImagePrefetch(std::wstring skin, int scalePercent) {
  try {
    thread_ = std::thread([this, skin = std::move(skin), scalePercent] {
      // No exception may leave the thread: it would end the process. What
      // the thread did not decode is the caller's to load (or to miss).
      try {
        Run(skin, scalePercent);
      } catch (...) {
        GiveUp();
      }
    });
  } catch (const std::system_error&) {
    // The thread could not start. An empty but planned list makes Take return false and
    // WaitUntilDecoded return at once.
    std::lock_guard lock(mutex_);
    planned_ = true;  // nothing requested: every image is the caller's
  }
}

CImagePrefetch::~CImagePrefetch() {
  {
    // Set under the lock so that Run sees it before starting its next item; an image already being
    // decoded is finished first.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

void CImagePrefetch::Run(const std::wstring& skin, int scalePercent) {
  CMarkup markup;
  const bool parsed = !skin.empty() && skin.front() == L'<' ? markup.ParseText(skin) : markup.ParseFile(skin);
  std::vector<ImageRequest> requests;
  if (parsed) {
    const CMarkupElement root = markup.GetRoot();
    const std::wstring_view autoDpi = root.GetAttributeValue(L"autodpi");
    // The scale is 100 times the DPI over 96. With autodpi on a 144 DPI monitor it is 150, so
    // images are named for 150 percent.
    DescriptorContext context;
    // An autodpi window takes the primary monitor's scale; a failed query is
    // the window's to tell, not this thread's.
    context.scalePercent = !autoDpi.empty() && ParseBool(autoDpi)
                               ? MulDivRound(QueryWindowMonitorDpi(nullptr).dpi, 100, 96)
                               : scalePercent;
    context.variantExists = SkinFileExists;
    requests = FirstViewImages(root, context);
  }
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    for (ImageRequest& request : requests) items_.push_back(Item{std::move(request), State::kWaiting, {}});
    count = items_.size();
    // A skin that fails to parse still sets planned_ with no items, so waiters in Take and
    // Requests are released.
    planned_ = true;
  }
  changed_.notify_all();

  // Walks by index up to the count read under the lock; after planning, states change but the
  // number of items never does.
  for (std::size_t i = 0; i < count; ++i) {
    ImageRequest request;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      if (items_[i].state != State::kWaiting) continue;
      items_[i].state = State::kDecoding;
      request = items_[i].request;
    }
    DecodedImage image;
    // Decoded without the lock, so Take can claim or take other items meanwhile.
    const bool decoded = DecodeSkinImage(request.name, request.type, request.mask, image);
    {
      std::lock_guard lock(mutex_);
      items_[i].state = decoded ? State::kDecoded : State::kFailed;
      items_[i].image = std::move(image);
    }
    changed_.notify_all();
  }
}

void CImagePrefetch::GiveUp() {
  {
    std::lock_guard lock(mutex_);
    for (Item& item : items_) {
      // Items never started, or cut short by the exception, become failed, so a Take waiting on
      // them returns false instead of waiting forever.
      if (item.state == State::kWaiting || item.state == State::kDecoding) item.state = State::kFailed;
    }
    planned_ = true;
  }
  changed_.notify_all();
}

bool CImagePrefetch::Take(std::wstring_view name, std::wstring_view type, std::uint32_t mask, DecodedImage& image) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return planned_; });
  for (Item& item : items_) {
    const ImageRequest& r = item.request;
    // Only the first item with this name, type and mask is considered. A second Take of it finds
    // it claimed or taken and returns false.
    if (r.name != name || r.type != type || r.mask != mask) continue;
    if (item.state == State::kWaiting) {
      item.state = State::kClaimed;  // sooner decoded by the caller than waited for
      return false;
    }
    // Waits out a decode under way; the reference stays valid because items_ no longer grows.
    changed_.wait(lock, [&] { return item.state != State::kDecoding; });
    if (item.state != State::kDecoded) return false;
    image = std::move(item.image);
    item.state = State::kTaken;
    ++taken_;
    return true;
  }
  return false;
}

void CImagePrefetch::WaitUntilDecoded() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return planned_ && std::none_of(items_.begin(), items_.end(), [](const Item& item) {
             return item.state == State::kWaiting || item.state == State::kDecoding;
           });
  });
}

std::vector<ImageRequest> CImagePrefetch::Requests() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return planned_; });
  std::vector<ImageRequest> requests;
  for (const Item& item : items_) requests.push_back(item.request);
  return requests;
}

std::size_t CImagePrefetch::Taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

}  // namespace DuiLib
