// The XML of GPX files, read as a stream of elements and their text: enough XML for what
// GPS receivers and flight programs write (elements, attributes in either quote, the five
// predefined entities and character references, CDATA, comments, processing
// instructions, a document type declaration skipped), checked for well-formedness where
// a broken file would otherwise be misread. Namespace prefixes are dropped: GPX 1.0 and
// 1.1 use the same local names. No external entity is ever read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace waypoints {

struct XmlAttribute {
    std::string_view name;  // local name
    std::string value;      // references resolved
};

struct XmlEvent {
    enum Kind { kStart, kEnd, kText, kDone };
    Kind kind = kDone;
    std::string_view name;                 // kStart, kEnd: local name
    std::vector<XmlAttribute> attributes;  // kStart
    std::string text;                      // kText: character data or a CDATA section
    std::size_t line = 0;                  // where the event's markup or text begins

    // The attribute's value, or nullptr.
    const std::string* attribute(std::string_view localName) const;
};

class XmlScanner {
  public:
    // `text` is UTF-8 and outlives the scanner.
    explicit XmlScanner(std::string_view text) : text_(text) {}

    // The next event; kDone at the end of a complete document. Throws WaypointFileError
    // with the line for anything that is not well-formed XML.
    const XmlEvent& next();

    // Open elements after the last event (the root element is depth 1 inside itself).
    std::size_t depth() const { return open_.size(); }

  private:
    struct Open {
        std::string_view qualifiedName;
        std::size_t line;
    };

    [[noreturn]] void fail(const std::string& what) const;
    [[noreturn]] void fail(const std::string& what, std::size_t line) const;
    bool startsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    void moveTo(std::size_t pos);
    void skipBlanks();
    std::string_view name();
    std::size_t findOrFail(std::string_view end, const char* what);
    void skipDocumentType();
    void startTag();
    void endTag();
    void characterData();
    void appendReference(std::string& out);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::vector<Open> open_;
    bool rootSeen_ = false;
    bool closePending_ = false;  // an empty-element tag's end is still to be reported
    XmlEvent event_;
};

}  // namespace waypoints
