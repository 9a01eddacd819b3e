/*
 * Parses XML text into an XmlElement tree in one forward pass of a cursor. ParseXml drops a
 * leading UTF-8 byte-order mark and runs a Parser, whose Run loop keeps a stack of open elements.
 * Text and CDATA append to the innermost open element. Start tags attach a new child and push it,
 * and end tags must match the top before it is popped. Comments, processing instructions and
 * DOCTYPE declarations are skipped, and closing the root passes the rest to FinishAfterRoot. Any
 * malformed construct makes the whole parse return null, never a partial tree.
 */
#include "xml.h"

#include <cstdint>

namespace kw::svg {

// Linear search in attribute order, so with a repeated key the first one wins. The pointer stays
// valid only while attributes is unchanged.
const std::string* XmlElement::Attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes)
    if (k == key) return &v;
  return nullptr;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Anything that is not whitespace, a tag delimiter, '=', a quote or NUL counts as a name
// character. Names are not checked further.
bool IsNameChar(char c) {
  return !IsSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'' &&
         c != '\0';
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // NUL, values past the Unicode range and surrogate code points all become U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: 233 (from "&#233;") is below 0x800, so it takes two bytes: 0xC0|(233>>6) = 0xC3 and
    // 0x80|(233&0x3F) = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Replaces entity references; an unknown or malformed one stays as written.
void AppendDecoded(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      std::size_t amp = s.find('&', i);
      if (amp == std::string_view::npos) amp = s.size();
      out.append(s.substr(i, amp - i));
      i = amp;
      continue;
    }
    std::size_t semi = s.find(';', i);
    // With no ';' within 12 characters the '&' is copied literally and scanning resumes after it,
    // so "a & b" survives unchanged.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i++];
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    bool done = true;
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      // "#" followed by digits is decimal and "#x" or "#X" is hex. "&#;" and "&#x;" have no digits
      // and stay as written.
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = (c >= '0' && c <= '9') ? c - '0'
                : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                : -1;
        if (d < 0) { ok = false; break; }
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // AppendUtf8 then writes U+FFFD for the clamped value.
        if (cp > 0x10FFFF) cp = 0x110000;  // stays invalid, never overflows
      }
      if (ok) AppendUtf8(out, cp);
      else done = false;
    } else {
      done = false;
    }
    // On success the whole reference is consumed. Otherwise only the '&' is copied, and the name
    // after it is copied as plain text on the following turns.
    if (done) {
      i = semi + 1;
    } else {
      out += s[i++];
    }
  }
}

class Parser {
 public:
  Parser(std::string_view t, int maxDepth) : t_(t), maxDepth_(maxDepth) {}

  // root owns the tree, and stack holds raw pointers into it. These stay valid because each
  // element is owned through a unique_ptr that is never removed during the parse.
  std::unique_ptr<XmlElement> Run() {
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> stack;
    while (p_ < t_.size()) {
      if (t_[p_] != '<') {
        std::size_t end = t_.find('<', p_);
        if (end == std::string_view::npos) end = t_.size();
        // Text outside any element, such as text before the root, is dropped.
        if (!stack.empty()) AppendDecoded(stack.back()->text, t_.substr(p_, end - p_));
        p_ = end;
        continue;
      }
      if (Starts("<!--")) {
        if (!SkipPast("-->")) return nullptr;
      } else if (Starts("<![CDATA[")) {
        std::size_t end = t_.find("]]>", p_ + 9);
        if (end == std::string_view::npos) return nullptr;
        // CDATA content is appended raw, without entity decoding.
        if (!stack.empty()) stack.back()->text.append(t_.substr(p_ + 9, end - p_ - 9));
        p_ = end + 3;
      } else if (Starts("<?")) {
        if (!SkipPast("?>")) return nullptr;
      } else if (Starts("<!")) {
        if (!SkipDeclaration()) return nullptr;
      } else if (Starts("</")) {
        p_ += 2;
        std::string_view name = Name();
        SkipSpace();
        // An end tag must name the innermost open element exactly; a stray or mismatched one fails
        // the parse.
        if (p_ >= t_.size() || t_[p_] != '>' || stack.empty() || stack.back()->name != name)
          return nullptr;
        ++p_;
        stack.pop_back();
        // Closing the outermost element ends the main loop.
        if (stack.empty()) return FinishAfterRoot(std::move(root));
      } else {
        ++p_;
        auto element = std::make_unique<XmlElement>();
        element->name = std::string(Name());
        if (element->name.empty()) return nullptr;
        bool selfClosing = false;
        if (!ReadAttributes(*element, selfClosing)) return nullptr;
        XmlElement* raw = element.get();
        if (stack.empty()) {
          // A second top-level element fails the parse.
          if (root) return nullptr;  // a second root element
          root = std::move(element);
        } else {
          stack.back()->children.push_back(std::move(element));
        }
        if (!selfClosing) {
          // Example: with maxDepth 2, a third nested open element fails the parse. Self-closing
          // elements are never pushed, so they add no depth.
          if (static_cast<int>(stack.size()) >= maxDepth_) return nullptr;
          stack.push_back(raw);
        } else if (stack.empty()) {
          // A self-closing root such as "<svg/>" is complete at once.
          return FinishAfterRoot(std::move(root));
        }
      }
    }
    return nullptr;  // root never closed (or never opened)
  }

 private:
  // The attributes after an element's name, up to its ">" or "/>".
  bool ReadAttributes(XmlElement& element, bool& selfClosing) {
    for (;;) {
      // Each attribute must follow whitespace, so "<a b='1'c='2'>" fails at c.
      bool spaced = SkipSpace();
      if (p_ >= t_.size()) return false;
      if (t_[p_] == '>') { ++p_; return true; }
      if (t_[p_] == '/') {
        if (p_ + 1 >= t_.size() || t_[p_ + 1] != '>') return false;
        p_ += 2;
        selfClosing = true;
        return true;
      }
      if (!spaced) return false;
      std::string_view key = Name();
      if (key.empty()) return false;
      SkipSpace();
      if (p_ >= t_.size() || t_[p_] != '=') return false;
      ++p_;
      SkipSpace();
      // Values must be quoted with ' or ". The value ends at the next matching quote, so the other
      // quote may appear inside it.
      if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) return false;
      char q = t_[p_++];
      std::size_t end = t_.find(q, p_);
      if (end == std::string_view::npos) return false;
      std::string value;
      // Entities in the value are decoded, and duplicate keys are all kept in order.
      AppendDecoded(value, t_.substr(p_, end - p_));
      p_ = end + 1;
      element.attributes.emplace_back(std::string(key), std::move(value));
    }
  }

  bool Starts(std::string_view s) const { return t_.substr(p_, s.size()) == s; }
  bool SkipPast(std::string_view s) {
    // Fails when the terminator never appears; Run then abandons the parse.
    std::size_t end = t_.find(s, p_ + 1);
    if (end == std::string_view::npos) return false;
    p_ = end + s.size();
    return true;
  }
  bool SkipSpace() {
    std::size_t start = p_;
    while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
    return p_ != start;
  }
  std::string_view Name() {
    std::size_t start = p_;
    while (p_ < t_.size() && IsNameChar(t_[p_])) ++p_;
    return t_.substr(start, p_ - start);
  }
  // <!DOCTYPE ...> with an optional [internal subset]; quoted text may hold '>'.
  bool SkipDeclaration() {
    // Brackets track the internal subset, so a '>' inside brackets or quotes does not end the
    // declaration.
    int brackets = 0;
    char quote = 0;
    for (p_ += 2; p_ < t_.size(); ++p_) {
      char c = t_[p_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        ++p_;
        return true;
      }
    }
    return false;
  }
  // After the root only comments, processing instructions and blanks may follow.
  std::unique_ptr<XmlElement> FinishAfterRoot(std::unique_ptr<XmlElement> root) {
    // Example: "</svg>\n<!-- end -->\0" ends with the root. Any other text, including a second
    // element, returns null.
    while (p_ < t_.size()) {
      if (SkipSpace()) continue;
      if (Starts("<!--")) {
        if (!SkipPast("-->")) return nullptr;
      } else if (Starts("<?")) {
        if (!SkipPast("?>")) return nullptr;
      } else if (t_[p_] == '\0') {
        ++p_;  // a terminating NUL some writers append
      } else {
        return nullptr;
      }
    }
    return root;
  }

  std::string_view t_;
  std::size_t p_ = 0;
  int maxDepth_;
};

}  // namespace

std::unique_ptr<XmlElement> ParseXml(std::string_view text, int maxDepth) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Parser(text, maxDepth).Run();
}

}  // namespace kw::svg
