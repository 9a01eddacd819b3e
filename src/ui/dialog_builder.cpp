/*
 * Builds a control tree from skin markup loaded from text, a file or a module resource. Create
 * first reads the root's resource elements into the manager's or the shared tables, and applies a
 * Window root's attributes to the window. Parse then walks the elements depth-first: it makes each
 * control through the factory, plugins or callback, parses its children into it, adds it to its
 * parent, and sets default and own attributes while the manager is briefly attached. Include
 * elements run nested builders that share the outermost builder's Budget. Include, control and
 * depth limits therefore count the whole skin, and any excess makes the whole build return null.
 */
#include "ui/dialog_builder.h"

#include <vector>

#include "core/module_resource.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/control_factory.h"
#include "ui/render/image_types.h"
#include "ui/paint_manager.h"
#include "ui/skin/resource_settings.h"
#include "ui/skin/skin_fonts.h"
#include "ui/base/skin_limits.h"
#include "ui/base/skin_texts.h"
#include "ui/skin/ui_process.h"
#include "ui/base/value_parse.h"

namespace DuiLib {

namespace {

// Resource elements are read only from the root's children by ReadResources. Parse skips them at
// every level, so one placed deeper has no effect.
bool IsResourceElement(std::wstring_view name) {
  return name == L"Image" || name == L"Font" || name == L"Default" || name == L"Style" || name == L"Import" ||
         name == L"String";
}

bool AttributeOr(const CMarkupElement& element, std::wstring_view name, bool fallback) {
  return element.HasAttribute(name) ? ParseBool(element.GetAttributeValue(name)) : fallback;
}

int IntAttributeOr(const CMarkupElement& element, std::wstring_view name, int fallback) {
  return element.HasAttribute(name) ? ParseInt(element.GetAttributeValue(name)) : fallback;
}

}  // namespace

CControlUI* CDialogBuilder::Create(std::wstring_view skin, std::wstring_view type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  // A leading '<' wins over a resource type, so markup text is never taken as an id. With a type,
  // the text is a decimal id such as "101"; otherwise it is a file read as UTF-8.
  if (!skin.empty() && skin.front() == L'<') {
    if (!markup_.ParseText(skin)) return nullptr;
  } else if (!type.empty()) {
    if (!LoadResourceMarkup(static_cast<UINT>(ParseInt(skin)), type)) return nullptr;
  } else if (!markup_.ParseFile(skin, MarkupUtf8)) {
    return nullptr;
  }
  return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(UINT resourceId, std::wstring_view type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  if (!LoadResourceMarkup(resourceId, type)) return nullptr;
  return Create(callback, manager, parent);
}

bool CDialogBuilder::LoadResourceMarkup(UINT resourceId, std::wstring_view type) {
  // The type is remembered so that Include loads its sources as resource ids of the same type.
  // Without a builder instance, the paint manager's resource instance is searched.
  resourceType_ = type;
  HINSTANCE instance = instance_ ? instance_ : CPaintManagerUI::GetResourceInstance();
  const std::wstring typeText(type);
  kw::ResourceBytes bytes;
  const kw::ResourceStatus status = kw::FindModuleResource(instance, MAKEINTRESOURCEW(resourceId), typeText.c_str(), bytes);
  // An empty resource counts as found and goes on to the markup parser; any other status fails the
  // load.
  if (status != kw::ResourceStatus::kFound && status != kw::ResourceStatus::kEmpty) return false;
  return markup_.ParseBuffer(bytes.data, bytes.size, MarkupUtf8);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
  callback_ = callback;
  // Only a builder that owns its budget starts a fresh one. An included builder points at the
  // outermost budget and must keep its counts.
  if (budget_ == &ownBudget_) ownBudget_ = {};
  CMarkupElement root = markup_.GetRoot();
  if (!root.IsValid()) return nullptr;
  ReadSkinTexts(root);  // process-wide, like the archive they come from
  if (manager) {
    ReadResources(root, manager);
    // Window root attributes go to the manager only when it already has a window to paint.
    if (std::wstring_view(root.GetName()) == L"Window" && manager->GetPaintWindow()) {
      const int count = root.GetAttributeCount();
      for (int i = 0; i < count; ++i) {
        manager->SetWindowAttribute(root.GetAttributeName(i), root.GetAttributeValue(i));
      }
    }
  }
  // The root's children sit one level below where this document's root stands, so an included
  // document continues the outer depth count.
  CControlUI* first = Parse(root, parent, manager, rootDepth_ + 1);
  // Controls made before a limit was hit do not count as success: an excess anywhere gives null.
  return budget_->exceeded ? nullptr : first;
}

void CDialogBuilder::ReadResources(const CMarkupElement& root, CPaintManagerUI* manager) {
  for (CMarkupElement node = root.GetFirstChild(); node.IsValid(); node = node.GetNextSibling()) {
    const std::wstring_view name = node.GetName();
    // Each resource goes to the window's tables or, with shared="true", to
    // the ones every window shares.
    const bool shared = AttributeOr(node, L"shared", false);
    // The tables are chosen before the element type is checked, even for Import, which uses
    // neither.
    CStyleTables& tables = shared ? CPaintManagerUI::SharedTables() : manager->Tables();
    if (name == L"Image") {
      const std::wstring_view image = node.GetAttributeValue(L"name");
      if (image.empty()) continue;
      // An Image without a name is skipped. Shared images go to the process-wide cache, the others
      // to this window's.
      manager->AddImage(shared ? UiProcess().SharedImages() : manager->WindowImageCaches(), image,
                        node.GetAttributeValue(L"restype"), ParseColor(node.GetAttributeValue(L"mask")));
    } else if (name == L"Font") {
      // A Font needs a non-negative id. Size defaults to 12, and bold, underline and italic to
      // false. With default='true' it also becomes the default font of the chosen tables.
      const int id = IntAttributeOr(node, L"id", -1);
      if (id < 0) continue;
      const std::wstring_view face = node.GetAttributeValue(L"name");
      const int size = IntAttributeOr(node, L"size", 12);
      const bool bold = AttributeOr(node, L"bold", false);
      const bool underline = AttributeOr(node, L"underline", false);
      const bool italic = AttributeOr(node, L"italic", false);
      if (shared) {
        manager->AddFont(tables, id, face, size, bold, underline, italic);
      } else {
        manager->AddFont(id, face, size, bold, underline, italic);
      }
      if (AttributeOr(node, L"default", false)) manager->SetDefaultFont(tables, face, size, bold, underline, italic);
    } else if (name == L"Default") {
      const std::wstring_view control = node.GetAttributeValue(L"name");
      if (control.empty()) continue;
      tables.SetDefaultAttributes(control, node.GetAttributeValue(L"value"));
    } else if (name == L"Style") {
      // Unlike Image and Default, a Style is added even with an empty name.
      tables.AddStyle(node.GetAttributeValue(L"name"), node.GetAttributeValue(L"value"));
    } else if (name == L"Import") {
      const std::wstring_view file = node.GetAttributeValue(L"fontfile");
      if (!file.empty()) AddSkinFont(ReadResourceFile(file));
    }
  }
}

CControlUI* CDialogBuilder::CreateFor(std::wstring_view elementName) {
  // The element name is wrapped as a class name, "Button" becoming "CButtonUI". The factory is
  // tried first, then each plugin in order with the class name, and last the callback, which gets
  // the bare element name.
  const std::wstring className = L"C" + std::wstring(elementName) + L"UI";
  if (CControlUI* control = UiProcess().Controls().CreateControl(className)) return control;
  for (PluginCreator plugin : CPaintManagerUI::GetPlugins()) {
    if (CControlUI* control = plugin(className)) return control;
  }
  return callback_ ? callback_->CreateControl(elementName) : nullptr;
}

void CDialogBuilder::Include(const CMarkupElement& node, CControlUI* parent, CPaintManagerUI* manager, int depth) {
  const std::wstring source = node.GetAttributeValue(L"source");
  if (source.empty()) return;
  // count repeats the include and defaults to once. The depth and total-include limits are checked
  // before every repetition.
  const int count = IntAttributeOr(node, L"count", 1);
  for (int i = 0; i < count && !budget_->exceeded; ++i) {
    if (includeDepth_ >= kMaxIncludeDepth || ++budget_->includes > kMaxIncludes) {
      budget_->exceeded = true;
      return;
    }
    // The nested builder keeps this builder's instance, callback and budget, and adds its controls
    // straight to `parent`. Its return value is not used.
    CDialogBuilder included;
    included.instance_ = instance_;
    included.budget_ = budget_;
    included.includeDepth_ = includeDepth_ + 1;
    // Its Create parses the root's children at rootDepth_ + 1, which equals `depth`. An Include at
    // depth 3 therefore puts its document's top controls at depth 3, beside the Include's
    // siblings.
    included.rootDepth_ = depth - 1;  // its root takes the Include element's place
    if (!resourceType_.empty()) {
      included.Create(static_cast<UINT>(ParseInt(source)), resourceType_, callback_, manager, parent);
    } else {
      included.Create(source, {}, callback_, manager, parent);
    }
  }
}

CControlUI* CDialogBuilder::Parse(const CMarkupElement& parentElement, CControlUI* parent, CPaintManagerUI* manager,
                                  int depth) {
  CControlUI* first = nullptr;
  // Controls on a level without a parent belong to no container, so on a failed build they are
  // deleted here.
  std::vector<CControlUI*> unowned;  // made on a level without a parent
  for (CMarkupElement node = parentElement.GetFirstChild(); node.IsValid() && !budget_->exceeded;
       node = node.GetNextSibling()) {
    const std::wstring_view name = node.GetName();
    if (IsResourceElement(name)) continue;
    if (name == L"Include") {
      Include(node, parent, manager, depth);
      continue;
    }
    // The depth check and the count come before creation, so an unknown element that is skipped
    // still uses one unit of the control budget.
    if (depth > kMaxSkinNesting || ++budget_->controls > kMaxSkinControls) {
      budget_->exceeded = true;
      break;
    }
    CControlUI* control = CreateFor(name);
    if (!control) continue;  // unknown elements and their subtrees are skipped
    // Children are built and added before this control joins its parent or gets any attributes.
    if (node.HasChildren()) Parse(node, control, manager, depth + 1);
    if (budget_->exceeded) {
      delete control;
      break;
    }
    if (parent) {
      // A parent that is not a container ends this level with null. Controls already added to it
      // stay there.
      auto* container = static_cast<IContainerUI*>(parent->FindInterface(L"IContainer"));
      if (!container) {
        delete control;
        return nullptr;
      }
      // A control the container refuses is deleted, and the next sibling is tried.
      if (!container->Add(control)) {
        delete control;
        continue;
      }
    } else {
      unowned.push_back(control);
    }
    if (manager) {
      // Attributes see the manager (styles, fonts, DPI) while they are set.
      control->SetManager(manager, nullptr, false);
      // The manager's default list for this element name is applied before the element's own
      // attributes, so the element's own attributes override it.
      const std::wstring defaults(manager->GetDefaultAttributeList(name));
      if (!defaults.empty()) control->ApplyAttributeList(defaults);
      const int attributes = node.GetAttributeCount();
      for (int i = 0; i < attributes; ++i) control->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
      // The manager is detached again once the attributes are set, so the built control is left
      // without a manager.
      control->SetManager(nullptr, nullptr, false);
    }
    // first is the first control built at this level, whichever container holds it.
    if (!first) first = control;
  }
  // Only parentless controls are deleted on failure; those already added to a parent stay in it.
  if (budget_->exceeded) {
    for (CControlUI* control : unowned) delete control;
    return nullptr;
  }
  return first;
}

}  // namespace DuiLib
