// Image descriptors, the image caches and image drawing of the paint
// manager: each distinct descriptor text is parsed once per window and
// scale, each image loaded once per name; painting only blits.
#include <windows.h>

#include "ui/render/image_draw.h"
#include "ui/render/image_prefetch.h"
#include "ui/render/image_loader.h"
#include "ui/render/image_types.h"
#include "ui/paint_manager.h"
#include "ui/skin/resource_settings.h"
#include "ui/skin/ui_process.h"

namespace DuiLib {

namespace {

// Looks up a name in the images map and returns a pointer the caches keep owning, or null when the
// name is absent.
const ImageEntry* Find(ImageCaches& caches, std::wstring_view name) {
  auto found = caches.images.find(name);
  return found == caches.images.end() ? nullptr : found->second.get();
}

ImageRect FromRect(const RECT& r) { return ImageRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// The cache key is the draw text followed by the modify text, and an empty key gives null. The
// scale is read only when parsing, so a cached descriptor keeps the scale it was parsed at until
// RemoveAllDrawInfos clears it.
const ImageDescriptor* CPaintManagerUI::GetDrawInfo(std::wstring_view drawText, std::wstring_view modifyText) {
  std::wstring key(drawText);
  key += modifyText;
  if (key.empty()) return nullptr;
  ImageCaches& caches = WindowImageCaches();
  auto found = caches.descriptors.find(key);
  if (found != caches.descriptors.end()) return found->second.get();
  DescriptorContext context;
  context.scalePercent = GetDPIObj();
  // Lets the parser ask whether a file exists in the skin when it resolves a variant of the image
  // name.
  context.variantExists = SkinFileExists;
  auto descriptor = std::make_unique<ImageDescriptor>(ParseImageDescriptor(drawText, modifyText, context));
  ++caches.descriptorsParsed;
  return caches.descriptors.emplace(std::move(key), std::move(descriptor)).first->second.get();
}

const ImageEntry* CPaintManagerUI::GetImage(std::wstring_view name) { return GetImageEx(name); }

// This window's cache is checked first, then the process cache. A name that already failed in the
// target cache returns null without another load attempt; a successful AddImage removes it from
// that list.
const ImageEntry* CPaintManagerUI::GetImageEx(std::wstring_view name, std::wstring_view type, DWORD mask, bool hsl) {
  if (const ImageEntry* image = Find(WindowImageCaches(), name)) return image;
  if (const ImageEntry* image = Find(UiProcess().SharedImages(), name)) return image;
  // With shareAllImages_, new images go into the process-wide cache so other windows find them.
  ImageCaches& target = shareAllImages_ ? UiProcess().SharedImages() : WindowImageCaches();
  if (target.missing.find(name) != target.missing.end()) return nullptr;
  return AddImage(target, name, type, mask, hsl);
}

const ImageEntry* CPaintManagerUI::AddImage(ImageCaches& caches, std::wstring_view name, std::wstring_view type,
                                            DWORD mask, bool hsl) {
  if (name.empty()) return nullptr;
  // A typed image is a numeric resource id.
  if (!type.empty() && (name[0] < L'0' || name[0] > L'9')) return nullptr;
  DecodedImage prefetched;
  // A prefetched decode is used only while prefetch_ exists. It is reset after the first frame,
  // and from then on every image goes through LoadSkinImage.
  const bool wasPrefetched = prefetch_ && prefetch_->Take(name, type, mask, prefetched);
  std::unique_ptr<ImageEntry> image =
      wasPrefetched ? CreateSkinImageEntry(prefetched, type, mask, hsl) : LoadSkinImage(name, type, mask, hsl);
  if (!image) {
    ++caches.loadsFailed;
    // Recording the name in missing stops later draws from retrying a load that failed.
    caches.missing.emplace(name);
    return nullptr;
  }
  caches.missing.erase(std::wstring(name));
  ++caches.imagesLoaded;
  if (wasPrefetched) ++caches.imagesPrefetched;
  // operator[] creates the slot if needed, and a previous entry under the same name is replaced.
  std::unique_ptr<ImageEntry>& slot = caches.images[std::wstring(name)];
  slot = std::move(image);
  return slot.get();
}

// Only this window's caches are cleared. Images in the process-wide cache stay.
void CPaintManagerUI::RemoveAllDrawInfos() {
  WindowImageCaches().descriptors.clear();
  WindowImageCaches().images.clear();
  WindowImageCaches().missing.clear();
}

ImageCaches& CUiProcess::SharedImages() {
  // The process cache is created on first use.
  return sharedImages_.Get([] { return Own<ImageCaches>(); });
}

void CPaintManagerUI::PrefetchImages(std::wstring_view skin) {
  // Prefetching starts at most once per manager, because prefetchStarted_ is never cleared. The
  // scale is the one in effect at the start.
  if (prefetchStarted_ || skin.empty()) return;
  prefetchStarted_ = true;
  prefetch_ = std::make_unique<CImagePrefetch>(std::wstring(skin), GetDPIObj());
}

// Goes straight to the loader, past every cache. The caller owns the returned entry.
std::unique_ptr<ImageEntry> CPaintManagerUI::LoadImage(std::wstring_view name, std::wstring_view type, DWORD mask) {
  return LoadSkinImage(name, type, mask);
}

// Returns false when nothing could be drawn: no DC or manager, no descriptor, no image name, or no
// image. A destination outside the item or the paint rectangle returns true, since there is
// nothing to draw there.
bool DrawImageString(HDC dc, CPaintManagerUI* manager, const RECT& itemRect, const RECT& paintRect,
                     std::wstring_view drawText, std::wstring_view modifyText) {
  if (!dc || !manager) return false;
  const ImageDescriptor* descriptor = manager->GetDrawInfo(drawText, modifyText);
  if (!descriptor) return false;
  const ImageRect item = FromRect(itemRect);
  const ImageRect dest = ImageDestination(item, descriptor->dest);
  if (descriptor->imageName.empty()) return false;
  const ImageEntry* image =
      manager->GetImageEx(descriptor->imageName, descriptor->resourceType, descriptor->mask, descriptor->hsl);
  if (!image) return false;
  if (!Intersects(dest, item) || !Intersects(dest, FromRect(paintRect))) return true;
  ImageDrawParams params;
  params.dest = dest;
  params.paint = FromRect(paintRect);
  // The source rectangle is resolved against the image's real width and height.
  params.source = ImageSource(descriptor->source, image->width, image->height);
  params.layout.corner = descriptor->corner;
  params.layout.hole = descriptor->hole;
  params.layout.xtiled = descriptor->xtiled;
  params.layout.ytiled = descriptor->ytiled;
  params.fade = descriptor->fade;
  // Blending is used for every image in a layered window, because its surface carries per-pixel
  // alpha, and for any image that has alpha.
  params.alphaBlend = manager->IsLayered() || image->hasAlpha;
  return DrawImageEntry(dc, *image, params);
}

}  // namespace DuiLib
