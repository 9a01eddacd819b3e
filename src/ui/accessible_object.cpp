/*
 * Serves the accessibility object tree of a DuiLib window through IAccessible. CAccessibleClient
 * answers a request for the window's client object with a root CAccessibleNode whose control is
 * null, passed on through LresultFromObject. Each node holds the shared AccessibleContext and one
 * control, and builds further nodes on request. Every call first checks Connected: once the client
 * is destroyed it nulls the context's manager, and any node a reader still holds answers
 * RPC_E_DISCONNECTED. Controls are named to readers by negative child ids from IdOf, which
 * ControlOf maps back only while the control is still in the tree. Default actions are posted to
 * the window as actionMessage and run later by PerformAction.
 */
#include "ui/accessible_object.h"

#include <oleacc.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/system_dll.h"
#include "ui/accessible_info.h"
#include "ui/control.h"
#include "ui/paint_manager.h"

namespace DuiLib {

namespace {

// Declared here: the import libraries lack some of them, and nothing of
// oleacc or oleaut32 may be imported statically (they load on first use,
// from the system folder).
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidEnumVariant = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Returned by every method once the manager is gone or the node's control has left the tree.
constexpr HRESULT kDisconnected = static_cast<HRESULT>(0x80010108L);  // RPC_E_DISCONNECTED

struct OleApi {
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);
  LresultFromObjectFn lresultFromObject = nullptr;
  CreateStdAccessibleObjectFn createStdAccessibleObject = nullptr;
  SysAllocStringLenFn sysAllocStringLen = nullptr;

  // Answer declines unless all three were found. Nodes exist only below a root made after that
  // check, so the node methods call these pointers without testing them.
  bool Loaded() const { return lresultFromObject && createStdAccessibleObject && sysAllocStringLen; }

  // Loaded on the first request of a screen reader, never at start-up; kept
  // to the end of the process (proxies of ours may live as long).
  static const OleApi& Process() {
    // Runs once per process. A missing library or export leaves its pointer null, and the
    // libraries are never freed.
    static const OleApi api = [] {
      OleApi loaded;
      if (HMODULE oleacc = kw::LoadSystemLibrary(L"oleacc.dll")) {
        loaded.lresultFromObject =
            reinterpret_cast<LresultFromObjectFn>(reinterpret_cast<void*>(GetProcAddress(oleacc, "LresultFromObject")));
        loaded.createStdAccessibleObject = reinterpret_cast<CreateStdAccessibleObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(oleacc, "CreateStdAccessibleObject")));
      }
      if (HMODULE oleaut = kw::LoadSystemLibrary(L"oleaut32.dll")) {
        loaded.sysAllocStringLen =
            reinterpret_cast<SysAllocStringLenFn>(reinterpret_cast<void*>(GetProcAddress(oleaut, "SysAllocStringLen")));
      }
      return loaded;
    }();
    return api;
  }
};

HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Empty text answers S_FALSE with a null string, which readers take as "none".
  if (text.empty()) return S_FALSE;
  *out = OleApi::Process().sysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

void SetInteger(VARIANT* out, long value) {
  out->vt = VT_I4;
  out->lVal = value;
}

// VariantInit without importing oleaut32.
void SetEmpty(VARIANT* out) {
  // Clears every field, so out-parameters are defined even when a method returns early with an
  // error.
  std::memset(out, 0, sizeof(*out));
  out->vt = VT_EMPTY;
}

// One object is both the accessible node and the enumerator of its children, with its own cursor_.
// It starts with one reference owned by its creator: NewNode and Clone hand that reference to the
// caller, and Answer releases it after passing the object on.
class CAccessibleNode final : public IAccessible, public IEnumVARIANT {
 public:
  // `control` null: the window's client area.
  CAccessibleNode(std::shared_ptr<AccessibleContext> context, CControlUI* control)
      : context_(std::move(context)), control_(control) {}

  // --- IUnknown ---
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown and IDispatch map to the IAccessible base, so every query for identity returns the
    // same pointer.
    if (IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, kIidDispatch) || IsEqualGUID(iid, kIidAccessible)) {
      *out = static_cast<IAccessible*>(this);
    } else if (IsEqualGUID(iid, kIidEnumVariant)) {
      *out = static_cast<IEnumVARIANT*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    // The destructor is private, so only the last Release destroys a node.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // --- IDispatch: not for scripting ---
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // --- IAccessible ---
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!Connected()) return kDisconnected;
    // The client area's parent is the system's standard object for the window, which links this
    // tree into the rest of the desktop tree.
    if (!control_) {
      return OleApi::Process().createStdAccessibleObject(context_->Window(), OBJID_WINDOW, kIidDispatch,
                                                         reinterpret_cast<void**>(parent));
    }
    *parent = NewNode(AccessibleParent(control_, Root()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!Connected()) return kDisconnected;
    *count = static_cast<long>(Children().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Connected()) return kDisconnected;
    CControlUI* found = nullptr;
    if (!Resolve(child, found)) return E_INVALIDARG;
    // CHILDID_SELF resolves to this node's own control, which is not its child; on the client area
    // both are null.
    if (found == control_) return E_INVALIDARG;  // CHILDID_SELF is no child
    *out = NewNode(found);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return Text(child, name, [](const AccessibleFacts& facts) { return facts.name; });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Text(child, value, [](const AccessibleFacts& facts) { return facts.value; });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return Text(child, description, [](const AccessibleFacts& facts) { return facts.description; });
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Text(child, action, [](const AccessibleFacts& facts) { return facts.defaultAction; });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return Integer(child, role, [](const AccessibleFacts& facts) { return facts.role; });
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return Integer(child, state, [](const AccessibleFacts& facts) { return facts.state; });
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    if (help) *help = nullptr;
    return Connected() ? S_FALSE : kDisconnected;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return Connected() ? S_FALSE : kDisconnected;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
    if (shortcut) *shortcut = nullptr;
    return Connected() ? S_FALSE : kDisconnected;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    SetEmpty(focus);
    if (!Connected()) return kDisconnected;
    // Focus is reported only while the window itself holds keyboard focus.
    if (::GetFocus() != context_->Window()) return S_FALSE;
    CControlUI* focused = context_->manager->GetFocus();
    CControlUI* shown = focused && IsAccessibleControl(focused) ? focused : nullptr;
    // A focused control hidden from readers counts as no focus. This node answers CHILDID_SELF
    // when it holds focus itself, or when it is the client area and no exposed control holds
    // focus.
    if (shown == control_ || (!shown && !control_)) {
      SetInteger(focus, CHILDID_SELF);
      return S_OK;
    }
    // Focus outside this node's subtree is not reported from here.
    if (!shown || !Within(shown)) return S_FALSE;
    focus->vt = VT_DISPATCH;
    focus->pdispVal = NewNode(shown);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    SetEmpty(selection);
    return Connected() ? S_FALSE : kDisconnected;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return Connected() ? E_NOTIMPL : kDisconnected; }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    if (!Connected()) return kDisconnected;
    CControlUI* target = nullptr;
    if (!Resolve(child, target)) return E_INVALIDARG;
    RECT rect{};
    if (target) {
      rect = target->GetPos();
    } else {
      GetClientRect(context_->Window(), &rect);
    }
    // GetPos and GetClientRect give client coordinates; mapping both corners converts them to the
    // screen coordinates readers expect.
    MapWindowPoints(context_->Window(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    SetEmpty(end);
    if (!Connected()) return kDisconnected;
    CControlUI* from = nullptr;
    if (!Resolve(start, from)) return E_INVALIDARG;
    CControlUI* to = nullptr;
    // First and last child are taken relative to the resolved start, so a child id navigates
    // within that child.
    if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
      const std::vector<CControlUI*> children = ChildrenOf(from);
      if (children.empty()) return S_FALSE;
      to = direction == NAVDIR_FIRSTCHILD ? children.front() : children.back();
    } else if (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS) {
      if (!from) return S_FALSE;  // the client area has no siblings here
      // Siblings are the exposed children of the nearest exposed parent, so controls in different
      // hidden layouts can be siblings.
      const std::vector<CControlUI*> siblings = ChildrenOf(AccessibleParent(from, Root()));
      auto at = std::find(siblings.begin(), siblings.end(), from);
      if (at == siblings.end()) return S_FALSE;
      if (direction == NAVDIR_NEXT) {
        if (++at == siblings.end()) return S_FALSE;
      } else {
        if (at == siblings.begin()) return S_FALSE;
        --at;
      }
      to = *at;
    } else {
      // Spatial directions (up, down, left, right) are not supported.
      return S_FALSE;
    }
    end->vt = VT_DISPATCH;
    end->pdispVal = NewNode(to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    SetEmpty(hit);
    if (!Connected()) return kDisconnected;
    POINT point{x, y};
    ScreenToClient(context_->Window(), &point);
    RECT area{};
    if (control_) {
      area = control_->GetPos();
    } else {
      GetClientRect(context_->Window(), &area);
    }
    // A point outside this node's own rectangle is not its hit.
    if (!PtInRect(&area, point)) return S_FALSE;
    CControlUI* found = context_->manager->FindControl(point);
    while (found && found != control_ && !IsAccessibleControl(found)) found = found->GetParent();
    // A point inside this node that lands on nothing exposed below it counts as the node itself.
    if (!found || found == control_ || !Within(found)) {
      SetInteger(hit, CHILDID_SELF);
      return S_OK;
    }
    hit->vt = VT_DISPATCH;
    hit->pdispVal = NewNode(found);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!Connected()) return kDisconnected;
    CControlUI* target = nullptr;
    if (!Resolve(child, target)) return E_INVALIDARG;
    if (!target || !HasDefaultAction(target)) return DISP_E_MEMBERNOTFOUND;
    // Later, on the window's own turn: an action may open a box, which must
    // not hold the caller's call open.
    PostMessageW(context_->Window(), context_->actionMessage, 0, context_->IdOf(target));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  // --- IEnumVARIANT: the children, as objects ---
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!items) return E_POINTER;
    if (!Connected()) return kDisconnected;
    // Children are recomputed on every call, so cursor_ indexes the current list; a child added or
    // removed between calls shifts positions.
    const std::vector<CControlUI*> children = Children();
    ULONG given = 0;
    while (given < count && cursor_ < children.size()) {
      SetEmpty(&items[given]);
      items[given].vt = VT_DISPATCH;
      items[given].pdispVal = NewNode(children[cursor_++]);
      ++given;
    }
    if (fetched) *fetched = given;
    // Fewer items than requested gives S_FALSE, with the count given in `fetched`.
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    cursor_ += count;
    return cursor_ <= Children().size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    cursor_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    // Shares the context and control and copies the position; the new enumerator's single
    // reference goes to the caller.
    auto* copy = new CAccessibleNode(context_, control_);
    copy->cursor_ = cursor_;
    *out = copy;
    return S_OK;
  }

 private:
  ~CAccessibleNode() = default;

  // The control must still be in the window's tree, so a node whose control was removed turns
  // disconnected.
  bool Connected() const { return context_->manager && (!control_ || context_->InTree(control_)); }
  CControlUI* Root() const { return context_->manager->GetRoot(); }
  std::vector<CControlUI*> ChildrenOf(CControlUI* control) const {
    return AccessibleChildren(control ? control : Root());
  }
  std::vector<CControlUI*> Children() const { return ChildrenOf(control_); }
  // Whether `control` lies in this object's subtree.
  bool Within(CControlUI* control) const {
    // The client area contains every control. Otherwise the test is strictly below the control, so
    // the control itself is not within its own subtree.
    if (!control_) return true;
    for (CControlUI* c = control->GetParent(); c; c = c->GetParent()) {
      if (c == control_) return true;
    }
    return false;
  }
  IDispatch* NewNode(CControlUI* control) const {
    return static_cast<IAccessible*>(new CAccessibleNode(context_, control));
  }
  // CHILDID_SELF, a position among the children or a unique id below this one.
  bool Resolve(const VARIANT& child, CControlUI*& target) const {
    // 0 is CHILDID_SELF. A positive n is the n-th exposed child counting from 1, so 1 gives
    // children[0]. A negative value is an IdOf id with its sign flipped, as Raise sends it. Any
    // other variant type is rejected.
    if (child.vt != VT_I4) return false;
    if (child.lVal == CHILDID_SELF) {
      target = control_;
      return true;
    }
    if (child.lVal > 0) {
      const std::vector<CControlUI*> children = Children();
      if (static_cast<std::size_t>(child.lVal) > children.size()) return false;
      target = children[static_cast<std::size_t>(child.lVal - 1)];
      return true;
    }
    CControlUI* found = context_->ControlOf(-child.lVal);
    if (!found || !Within(found)) return false;
    target = found;
    return true;
  }
  HRESULT Facts(const VARIANT& child, AccessibleFacts& facts) const {
    if (!Connected()) return kDisconnected;
    CControlUI* target = nullptr;
    if (!Resolve(child, target)) return E_INVALIDARG;
    if (target) {
      facts = DescribeControl(target, *context_->manager);
      return S_OK;
    }
    // The client area has no control; it takes the client role and the window title as its name.
    const HWND window = context_->Window();
    const int length = GetWindowTextLengthW(window);
    // The buffer holds the terminator too, and is then cut to the count actually copied; a
    // negative length counts as zero.
    std::wstring title(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(std::max(GetWindowTextW(window, title.data(), length + 1), 0)));
    facts.role = ROLE_SYSTEM_CLIENT;
    facts.name = title;
    facts.state = STATE_SYSTEM_FOCUSABLE;
    // The client area is focused when the window has focus and no control does.
    if (::GetFocus() == window && !context_->manager->GetFocus()) facts.state |= STATE_SYSTEM_FOCUSED;
    return S_OK;
  }
  template <typename Pick>
  HRESULT Text(const VARIANT& child, BSTR* out, Pick pick) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    // `out` is cleared before Facts runs, so any failure returns a null string.
    AccessibleFacts facts;
    const HRESULT hr = Facts(child, facts);
    if (FAILED(hr)) return hr;
    return ReturnText(pick(facts), out);
  }

  template <typename Pick>
  HRESULT Integer(const VARIANT& child, VARIANT* out, Pick pick) const {
    if (!out) return E_POINTER;
    SetEmpty(out);
    AccessibleFacts facts;
    const HRESULT hr = Facts(child, facts);
    if (FAILED(hr)) return hr;
    SetInteger(out, pick(facts));
    return S_OK;
  }

  LONG references_ = 1;
  std::shared_ptr<AccessibleContext> context_;
  CControlUI* control_;
  std::size_t cursor_ = 0;
};

}  // namespace

HWND AccessibleContext::Window() const { return manager ? manager->GetPaintWindow() : nullptr; }

// Each new control gets lastId + 1, and an entry is never removed, so a control keeps the same id
// for the life of the context: the first control asked for gets one id, the next a higher one, and
// asking for the first again returns its old id.
long AccessibleContext::IdOf(CControlUI* control) {
  auto [at, added] = ids.try_emplace(control, lastId + 1);
  if (added) ++lastId;
  return at->second;
}

bool AccessibleContext::InTree(CControlUI* control) const {
  if (!manager || !manager->GetRoot() || !control) return false;
  CControlUI* root = manager->GetRoot();
  // The root is matched directly; every other control is found by pointer in a search of the whole
  // tree.
  if (control == root) return true;
  return root->FindControl([](CControlUI* c, void* data) -> CControlUI* { return c == data ? c : nullptr; },
                           control, UIFIND_ALL) != nullptr;
}

CControlUI* AccessibleContext::ControlOf(long id) const {
  // A linear scan of ids. A control that has left the tree maps to null, so an id sent earlier no
  // longer reaches it.
  for (const auto& [control, known] : ids) {
    if (known == id) return InTree(control) ? control : nullptr;
  }
  return nullptr;
}

// Nodes share the context through shared_ptr, so it outlives this client for as long as readers
// hold nodes.
CAccessibleClient::CAccessibleClient(CPaintManagerUI& manager) : context_(std::make_shared<AccessibleContext>()) {
  context_->manager = &manager;
  // A registered message with a fixed name has the same value in every window of the session.
  context_->actionMessage = RegisterWindowMessageW(L"KWSweep.AccessibleDefaultAction");
}

// Nulling the manager disconnects every node still held by a reader.
CAccessibleClient::~CAccessibleClient() { context_->manager = nullptr; }

bool CAccessibleClient::Answer(WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Only requests for the client object are answered here; false leaves any other request to the
  // caller.
  if (static_cast<LONG>(lParam) != OBJID_CLIENT || !context_->manager) return false;
  const OleApi& api = OleApi::Process();
  if (!api.Loaded()) return false;
  auto* client = new CAccessibleNode(context_, nullptr);
  result = api.lresultFromObject(kIidAccessible, wParam, static_cast<IAccessible*>(client));
  // LresultFromObject holds its own reference, so the creator's reference is released here.
  client->Release();
  return true;
}

void CAccessibleClient::PerformAction(LPARAM id) {
  CControlUI* control = context_->ControlOf(static_cast<long>(id));
  // Rechecked because the action was posted, and the control's state may have changed since the
  // request.
  if (control && control->IsVisible() && control->IsEnabled() && HasDefaultAction(control)) control->Activate();
}

void CAccessibleClient::Raise(DWORD event, CControlUI* control) {
  const HWND window = context_->Window();
  if (!window) return;
  // The negative id matches Resolve's negative branch; a null control stands for the client area
  // itself.
  NotifyWinEvent(event, window, OBJID_CLIENT, control ? -context_->IdOf(control) : CHILDID_SELF);
}

}  // namespace DuiLib
