#include "xmlScanner.h"

#include <algorithm>
#include <cstdint>

#include "textEncoding.h"
#include "waypoint.h"

namespace waypoints {

namespace {

// GPX nests a handful of levels; a file nested deeper than this is no GPX file, and the
// limit keeps a hostile one from growing the stack of open elements without end.
constexpr std::size_t kMaxDepth = 256;
// A GPX element has a handful of attributes; the limit keeps the check for a repeated
// one (each against those before it) from growing with the square of a hostile tag.
constexpr std::size_t kMaxAttributes = 256;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Name characters, simplified: everything but what ends a name in markup. Bytes above
// 0x7F (letters of other scripts, in UTF-8) count as name characters.
bool isNameChar(char c) {
    return !isSpace(c) && std::string_view("<>/=?!\"'&;[]()").find(c) == std::string_view::npos &&
           c != '\0';
}

std::string_view localName(std::string_view qualified) {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool isXmlChar(std::uint64_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string shown(std::string_view s) {
    return shortened(s, 30);
}

}  // namespace

const std::string* XmlEvent::attribute(std::string_view localName) const {
    for (const XmlAttribute& a : attributes)
        if (a.name == localName) return &a.value;
    return nullptr;
}

void XmlScanner::fail(const std::string& what) const {
    fail(what, line_);
}

void XmlScanner::fail(const std::string& what, std::size_t line) const {
    throw WaypointFileError("line " + std::to_string(line) + ": " + what, line);
}

// Lines are counted as the position moves, so that every byte is looked at once: a
// LF, a CR LF or a lone CR ends a line.
void XmlScanner::moveTo(std::size_t pos) {
    for (std::size_t i = pos_; i < pos; ++i) {
        if (text_[i] == '\n' ||
            (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n')))
            ++line_;
    }
    pos_ = pos;
}

void XmlScanner::skipBlanks() {
    std::size_t p = pos_;
    while (p < text_.size() && isSpace(text_[p])) ++p;
    moveTo(p);
}

std::string_view XmlScanner::name() {
    const std::size_t start = pos_;
    std::size_t p = pos_;
    while (p < text_.size() && isNameChar(text_[p])) ++p;
    const std::string_view n = text_.substr(start, p - start);
    if (n.empty() || (n.front() >= '0' && n.front() <= '9') || n.front() == '-' || n.front() == '.')
        fail(p < text_.size() ? "\"" + shown(text_.substr(start, 1)) + "\" where a name belongs"
                              : "the file ends inside a tag");
    pos_ = p;
    return n;
}

// The position of `end` after the current one; the file must have it.
std::size_t XmlScanner::findOrFail(std::string_view end, const char* what) {
    const std::size_t at = text_.find(end, pos_);
    if (at == std::string_view::npos) fail(std::string(what) + " is not closed");
    return at;
}

void XmlScanner::skipDocumentType() {
    if (rootSeen_) fail("a document type declaration inside the document");
    // The internal subset in brackets may hold ">" of its own declarations; what is in
    // it is not used (no entity of it is ever expanded).
    int brackets = 0;
    std::size_t p = pos_;
    char quote = 0;
    for (; p < text_.size(); ++p) {
        const char c = text_[p];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            break;
        }
    }
    if (p >= text_.size()) fail("the document type declaration is not closed");
    moveTo(p + 1);
}

const XmlEvent& XmlScanner::next() {
    event_.attributes.clear();
    event_.text.clear();
    if (closePending_) {
        closePending_ = false;
        event_.kind = XmlEvent::kEnd;
        event_.name = localName(open_.back().qualifiedName);
        open_.pop_back();
        return event_;
    }
    for (;;) {
        event_.line = line_;
        if (pos_ >= text_.size()) {
            if (!open_.empty())
                fail("the element <" + std::string(open_.back().qualifiedName) + "> of line " +
                     std::to_string(open_.back().line) + " is not closed");
            if (!rootSeen_) fail("the file holds no XML element");
            event_.kind = XmlEvent::kDone;
            return event_;
        }
        if (text_[pos_] != '<') {
            characterData();
            if (!event_.text.empty() || !open_.empty()) return event_;
            continue;
        }
        if (startsWith("<?")) {
            moveTo(findOrFail("?>", "a processing instruction") + 2);
        } else if (startsWith("<!--")) {
            moveTo(findOrFail("-->", "a comment") + 3);
        } else if (startsWith("<![CDATA[")) {
            if (open_.empty()) fail("a CDATA section outside the document's element");
            const std::size_t end = findOrFail("]]>", "a CDATA section");
            event_.kind = XmlEvent::kText;
            event_.text.assign(text_.substr(pos_ + 9, end - pos_ - 9));
            moveTo(end + 3);
            return event_;
        } else if (startsWith("<!DOCTYPE")) {
            skipDocumentType();
        } else if (startsWith("</")) {
            endTag();
            return event_;
        } else {
            startTag();
            return event_;
        }
    }
}

void XmlScanner::startTag() {
    if (rootSeen_ && open_.empty()) fail("a second element after the document's element");
    if (open_.size() >= kMaxDepth)
        fail("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
    ++pos_;
    const std::string_view qualified = name();
    event_.kind = XmlEvent::kStart;
    event_.name = localName(qualified);
    for (;;) {
        const std::size_t before = pos_;
        skipBlanks();
        if (pos_ >= text_.size()) fail("the file ends inside the tag <" + shown(qualified) + ">");
        if (text_[pos_] == '>' || startsWith("/>")) break;
        if (pos_ == before) fail("no blank before an attribute of <" + shown(qualified) + ">");
        if (event_.attributes.size() >= kMaxAttributes)
            fail("more than " + std::to_string(kMaxAttributes) + " attributes in <" +
                 shown(qualified) + ">");
        XmlAttribute a;
        const std::string_view attributeName = name();
        a.name = localName(attributeName);
        skipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != '=')
            fail("the attribute " + shown(attributeName) + " of <" + shown(qualified) +
                 "> has no value");
        ++pos_;
        skipBlanks();
        const char quote = pos_ < text_.size() ? text_[pos_] : 0;
        if (quote != '"' && quote != '\'')
            fail("the value of the attribute " + shown(attributeName) + " is not in quotes");
        moveTo(pos_ + 1);
        const std::size_t valueLine = line_;
        for (;;) {
            if (pos_ >= text_.size())
                fail("the value of the attribute " + shown(attributeName) + " is not closed",
                     valueLine);
            const char c = text_[pos_];
            if (c == quote) break;
            if (c == '<') fail("a \"<\" in the value of the attribute " + shown(attributeName));
            if (c == '&') {
                appendReference(a.value);
                continue;
            }
            // Line ends and tabs in a value are blanks (attribute value normalization).
            a.value += isSpace(c) ? ' ' : c;
            moveTo(pos_ + 1);
        }
        moveTo(pos_ + 1);
        // lat="1" lat="2" leaves the point's place open; prefixed names may repeat a
        // local name (xmlns:xsi, xsi:type), so only unprefixed ones are compared.
        for (const XmlAttribute& other : event_.attributes)
            if (other.name == a.name && a.name == attributeName)
                fail("the attribute " + shown(attributeName) + " twice in <" + shown(qualified) +
                     ">");
        event_.attributes.push_back(std::move(a));
    }
    rootSeen_ = true;
    open_.push_back({qualified, event_.line});
    if (text_[pos_] == '/') {
        closePending_ = true;
        ++pos_;
    }
    ++pos_;
}

void XmlScanner::endTag() {
    pos_ += 2;
    const std::string_view qualified = name();
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != '>')
        fail("the end tag </" + shown(qualified) + "> is not closed");
    ++pos_;
    if (open_.empty()) fail("the end tag </" + shown(qualified) + "> closes no element");
    if (open_.back().qualifiedName != qualified)
        fail("the end tag </" + shown(qualified) + "> where <" + shown(open_.back().qualifiedName) +
             "> of line " + std::to_string(open_.back().line) + " ends");
    open_.pop_back();
    event_.kind = XmlEvent::kEnd;
    event_.name = localName(qualified);
}

// Text up to the next markup, references resolved; outside the document's element only
// blanks may stand, and they are not reported.
void XmlScanner::characterData() {
    event_.kind = XmlEvent::kText;
    while (pos_ < text_.size() && text_[pos_] != '<') {
        if (text_[pos_] == '&') {
            appendReference(event_.text);
            continue;
        }
        const std::size_t end = std::min(text_.find_first_of("<&", pos_), text_.size());
        event_.text.append(text_.substr(pos_, end - pos_));
        moveTo(end);
    }
    if (open_.empty()) {
        if (std::any_of(event_.text.begin(), event_.text.end(), [](char c) { return !isSpace(c); }))
            fail("text outside the document's element");
        event_.text.clear();
    }
}

void XmlScanner::appendReference(std::string& out) {
    const std::size_t semicolon = text_.find(';', pos_);
    const std::size_t end = std::min(semicolon, std::min(pos_ + 12, text_.size()));
    if (semicolon == std::string_view::npos || semicolon != end) fail("a bare \"&\" (write &amp;)");
    const std::string_view ref = text_.substr(pos_ + 1, semicolon - pos_ - 1);
    static constexpr std::string_view kNames[] = {"lt", "gt", "amp", "apos", "quot"};
    static constexpr char kChars[] = {'<', '>', '&', '\'', '"'};
    bool done = false;
    for (std::size_t i = 0; i < 5 && !done; ++i) {
        if (ref == kNames[i]) {
            out += kChars[i];
            done = true;
        }
    }
    if (!done && ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        std::uint64_t c = 0;
        bool ok = !digits.empty();
        for (const char d : digits) {
            int v = -1;
            if (d >= '0' && d <= '9') v = d - '0';
            if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
            if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
            ok = ok && v >= 0;
            c = c * (hex ? 16 : 10) + static_cast<std::uint64_t>(v < 0 ? 0 : v);
        }
        if (!ok || !isXmlChar(c)) fail("&" + std::string(ref) + "; is not a character reference");
        appendUtf8(out, static_cast<char32_t>(c));
        done = true;
    }
    if (!done)
        fail("the entity &" + std::string(ref) + "; is not one of &lt; &gt; &amp; &apos; &quot;");
    moveTo(semicolon + 1);
}

}  // namespace waypoints
