/*
 * Checks a packed skin archive by parsing its layout file, and every file that layout includes,
 * with the engine's own markup parser. Run starts Walk at the layout file. Walk parses one file,
 * Resources checks its top-level resource elements, and Children recurses through its controls.
 * Along the way the walk fills shared state: errors, warnings, defined font ids, font uses, and
 * named controls with their named ancestors. Once the whole walk is done, font uses are matched to
 * defined ids and CheckContract compares the named controls against the dialog's required list.
 * Any errors go to Fail as one listed message; otherwise the warnings are returned.
 */
#include "packer/skin_check.h"

#include <map>
#include <set>
#include <vector>

#include "dialog/skin_contract.h"
#include "packer/pack_error.h"
#include "ui/base/image_descriptor.h"
#include "ui/skin/markup.h"
#include "ui/skin/resource_settings.h"
#include "ui/base/skin_texts.h"
#include "ui/base/value_parse.h"

namespace kwpack {

namespace {

using namespace DuiLib;

// Bounds of the walk: include nesting (a file including itself would never
// end) and elements in all.
constexpr int kMaxIncludeDepth = 8;
// elements_ is never reset, so this limit counts elements across all walked files together, not
// per file.
constexpr std::size_t kMaxElements = 100000;

// Attributes whose value is an image descriptor, and those naming a font id.
const wchar_t* const kImageAttributes[] = {
    L"bkimage",       L"disabledimage",         L"focusedimage",     L"foreimage",         L"hotforeimage",
    L"hotimage",      L"image",                 L"layeredimage",     L"normalimage",       L"pushedforeimage",
    L"pushedimage",   L"selecteddisabledimage", L"selectedforeimage", L"selectedhotimage", L"selectedimage",
    L"selectedpushedimage", L"selectedstateimage", L"selrangeimage",  L"shadowimage",       L"stateimage"};
const wchar_t* const kFontAttributes[] = {L"font", L"hotfont", L"pushedfont", L"focuedfont", L"selectedfont"};

// Children skips these names so they are never taken as controls, but each still counts toward
// kMaxElements.
bool IsResourceElement(std::wstring_view name) {
  return name == L"Image" || name == L"Font" || name == L"Default" || name == L"Style" || name == L"Import" ||
         name == L"String";
}

// Only the first control seen under a name is kept, and CheckContract reads ancestors to test a
// required view.
struct Control {
  std::wstring element, file;
  std::vector<std::wstring> ancestors;  // names of the named controls it sits in
};

struct FontUse {
  int id;
  std::wstring where;
};

class SkinChecker {
 public:
  explicit SkinChecker(const std::string& zip) { skin_.SetArchiveMemory(zip.data(), zip.size(), L""); }

  // Returns the warnings: what the engine takes but is likely a mistake.
  std::vector<std::wstring> Run() {
    // The walk starts at the layout file with no ancestors and include depth 0.
    Walk(kw::dialog::kSkinLayoutFile, {}, 0);
    // What a file that does not parse would define is unknown: fonts and
    // controls are checked only over the whole skin.
    if (!errors_.empty()) Fail(Listed(errors_));
    // Negative ids are not matched, so a use whose value parses below zero passes silently.
    for (const FontUse& use : fontUses_)
      if (use.id >= 0 && !fonts_.count(use.id))
        Error(use.where + L" uses font " + std::to_wstring(use.id) + L", which no <Font id=\"" +
              std::to_wstring(use.id) + L"\" .../> defines: add it (font.xml holds the shipped ones) or use a defined id");
    CheckContract();
    if (!errors_.empty()) Fail(Listed(errors_));
    return warnings_;
  }

 private:
  // Errors only collect here; nothing stops until Run hands the whole list to Fail.
  void Error(std::wstring text) { errors_.push_back(std::move(text)); }

  static std::wstring Listed(const std::vector<std::wstring>& errors) {
    // With one error the message is a single line; with three it reads "The skin has 3 mistakes:"
    // followed by three indented lines.
    if (errors.size() == 1) return L"The skin has a mistake: " + errors.front();
    std::wstring message = L"The skin has " + std::to_wstring(errors.size()) + L" mistakes:";
    for (const std::wstring& error : errors) message += L"\n  " + error;
    return message;
  }

  bool Exists(const std::wstring& name) const { return skin_.HasArchiveEntry(name); }

  void Walk(const std::wstring& file, const std::vector<std::wstring>& ancestors, int depth) {
    CMarkup markup;
    if (!markup.ParseFile(skin_, file)) {
      const int line = markup.GetLastErrorLine();
      const std::wstring& reason = markup.GetLastErrorMessage();
      // A positive line number means the file was read but its markup is broken; otherwise the
      // parser's message decides between a missing file and another failure.
      if (line > 0)
        Error(file + L":" + std::to_wstring(line) + L": " + reason + L": fix the markup there");
      else if (reason == L"Could not find ziped file")
        Error(file + L": not in the skin folder: add it" +
              (file == kw::dialog::kSkinLayoutFile ? std::wstring(L" (the window's layout)") : std::wstring()));
      else
        Error(file + L": " + reason);
      return;
    }
    const CMarkupElement root = markup.GetRoot();
    if (!root.IsValid()) {
      Error(file + L": holds no element: give it the window's markup");
      return;
    }
    // Resources runs before Children, so the file's resource elements are handled before its
    // controls are walked.
    Resources(root, file);
    Children(root, file, ancestors, depth);
  }

  void Resources(const CMarkupElement& root, const std::wstring& file) {
    // Only direct children of the root are treated as resources; resource elements nested deeper
    // are skipped by Children instead.
    for (CMarkupElement node = root.GetFirstChild(); node.IsValid(); node = node.GetNextSibling()) {
      const std::wstring_view name = node.GetName();
      if (name == L"Image") {
        NeedFile(node.GetAttributeValue(L"name"), file + L": <Image name>");
      } else if (name == L"Font") {
        // A missing id becomes -1, so it reports the same error as a negative one.
        const int id = node.HasAttribute(L"id") ? ParseInt(node.GetAttributeValue(L"id")) : -1;
        if (id < 0) Error(file + L": a <Font> without an id of 0 or more is ignored: give it id=\"N\"");
        else fonts_.insert(id);
        // The face-name check runs even when the id was rejected, and its message then shows the
        // id as -1.
        if (std::wstring_view(node.GetAttributeValue(L"name")).empty())
          Error(file + L": <Font id=\"" + std::to_wstring(id) + L"\"> has no face name: give it name=\"...\"");
      } else if (name == L"Import") {
        NeedFile(node.GetAttributeValue(L"fontfile"), file + L": <Import fontfile>");
      } else if (name == L"String") {
        CheckString(node, file);
      }
    }
  }

  void CheckString(const CMarkupElement& node, const std::wstring& file) {
    const std::wstring name = node.GetAttributeValue(L"name");
    if (!FindSkinText(name)) {
      std::wstring known;
      // Every installer text name is joined with ", " so the error lists each valid choice.
      for (const SkinTextEntry& entry : kSkinTexts) known += (known.empty() ? L"" : L", ") + std::wstring(entry.name);
      Error(file + L": <String name=\"" + name + L"\"> is not a text of the installer: use one of " + known);
    } else if (std::wstring_view(node.GetAttributeValue(L"value")).size() > kMaxSkinTextLength) {
      Error(file + L": <String name=\"" + name + L"\"> is longer than " + std::to_wstring(kMaxSkinTextLength) +
            L" characters: shorten it");
    }
  }

  // A file named where `what` stands; when `hidden`, a missing one only warns
  // (the control shows nothing unless it is shown).
  void NeedFile(std::wstring_view name, const std::wstring& what, bool hidden = false) {
    // An empty name means nothing is named, so there is nothing to look for.
    if (name.empty() || Exists(std::wstring(name))) return;
    const std::wstring text = what + L" names " + std::wstring(name) + L", which is not in the skin folder";
    if (hidden)
      warnings_.push_back(text + L" (the control is hidden: it would draw nothing if shown)");
    else
      Error(text + L": add it or fix the name");
  }

  void Children(const CMarkupElement& parent, const std::wstring& file, const std::vector<std::wstring>& ancestors,
                int depth) {
    for (CMarkupElement node = parent.GetFirstChild(); node.IsValid(); node = node.GetNextSibling()) {
      // The counter rises before the test, so the error is recorded only once, at 100001 elements.
      // Every later call returns at once, which cuts off the rest of the walk.
      if (++elements_ > kMaxElements) {
        if (elements_ == kMaxElements + 1) Error(file + L": more than 100000 elements: the skin is too large");
        return;
      }
      const std::wstring element = node.GetName();
      if (IsResourceElement(element)) continue;
      if (element == L"Include") {
        const std::wstring source = node.GetAttributeValue(L"source");
        // An Include with no source is skipped silently.
        if (source.empty()) continue;
        if (!Exists(source)) {
          Error(file + L": <Include source=\"" + source + L"\"> names a file that is not in the skin folder: add it or fix the name");
        } else if (depth >= kMaxIncludeDepth) {
          Error(file + L": <Include source=\"" + source + L"\"> nests includes deeper than " +
                std::to_wstring(kMaxIncludeDepth) + L" (does a file include itself?)");
        } else {
          // The included file inherits the includer's ancestors, so its controls count as sitting
          // inside the controls that contain the Include.
          Walk(source, ancestors, depth + 1);
        }
        continue;
      }
      const std::wstring name = node.GetAttributeValue(L"name");
      // For example, "main.xml: <Button name=\"ok\">", or just "main.xml: <Button>" when the
      // element has no name.
      const std::wstring where = file + L": <" + element + (name.empty() ? L"" : L" name=\"" + name + L"\"") + L">";
      // A control counts as hidden only when it has a visible attribute that parses false; an
      // absent attribute means shown.
      const bool hidden = node.HasAttribute(L"visible") && !ParseBool(node.GetAttributeValue(L"visible"));
      for (const wchar_t* attribute : kImageAttributes)
        if (node.HasAttribute(attribute)) {
          const ImageDescriptor image = ParseImageDescriptor(node.GetAttributeValue(attribute), {}, {});
          // A descriptor with a resource type does not name a skin file, so only plain file images
          // are looked up.
          if (image.resourceType.empty()) NeedFile(image.imageName, where + L" " + attribute, hidden);
        }
      for (const wchar_t* attribute : kFontAttributes)
        if (node.HasAttribute(attribute))
          fontUses_.push_back({ParseInt(node.GetAttributeValue(attribute)), where + L" " + attribute});
      if (!name.empty() && !controls_.count(name)) controls_[name] = {element, file, ancestors};
      if (node.HasChildren()) {
        // Each branch gets its own copy of the ancestor list, so sibling subtrees never see each
        // other's names.
        std::vector<std::wstring> inner = ancestors;
        if (!name.empty()) inner.push_back(name);
        Children(node, file, inner, depth);
      }
    }
  }

  void CheckContract() {
    for (const kw::dialog::SkinControl* wanted : kw::dialog::kSkinControls) {
      const std::wstring name = wanted->name;
      const std::wstring place = wanted->view ? L" inside " + std::wstring(wanted->view) : L"";
      const auto found = controls_.find(name);
      if (found == controls_.end()) {
        // Controls without a role are optional, so their absence is not an error.
        if (wanted->role)
          Error(std::wstring(kw::dialog::kSkinLayoutFile) + L": no control named " + name + L" (" + wanted->role +
                L"): add a <" + FirstElement(*wanted) + L" name=\"" + name + L"\">" + place);
        // A missing control has no element or placement to check, so the remaining tests are
        // skipped.
        continue;
      }
      const Control& control = found->second;
      if (!kw::dialog::ElementFits(*wanted, control.element))
        Error(control.file + L": " + name + L" is a <" + control.element + L">, the installer takes it only as one of: " +
              wanted->elements);
      if (wanted->view) {
        bool inside = false;
        // Any named ancestor counts, so the view need not be the direct parent.
        for (const std::wstring& ancestor : control.ancestors) inside = inside || ancestor == wanted->view;
        if (!inside) Error(control.file + L": " + name + L" must sit" + place + L" for the installer to find it");
      }
    }
  }

  static std::wstring FirstElement(const kw::dialog::SkinControl& control) {
    const std::wstring_view list = control.elements;
    // The elements list is split on spaces: "Button Option" gives "Button". With no space, find
    // returns npos and the whole list is used.
    return std::wstring(list.substr(0, list.find(L' ')));
  }

  CResourceSettings skin_;
  std::vector<std::wstring> errors_, warnings_;
  // Font ids defined by valid Font elements across all walked files.
  std::set<int> fonts_;
  // Each font attribute found on a control, with where it appears, checked against fonts_ after
  // the walk.
  std::vector<FontUse> fontUses_;
  // Named controls keyed by name, with the first occurrence kept.
  std::map<std::wstring, Control> controls_;
  std::size_t elements_ = 0;
};

}  // namespace

// Each call builds a fresh checker, so no state carries over between skins.
std::vector<std::wstring> CheckSkin(const std::string& zip) { return SkinChecker(zip).Run(); }

}  // namespace kwpack
