#include "ndbPoints.h"

#include <cctype>
#include <string>

namespace {

// The physical line without its dropped characters and trailing blanks.
void cleanLine(std::string& line) {
    std::string::size_type out = 0;
    for (char c : line)
        if (c != '\r' && c != '\x10' && c != '\x1a') line[out++] = c;
    while (out > 0 && (line[out - 1] == ' ' || line[out - 1] == '\t')) --out;
    line.resize(out);
}

// "V", blanks and the keyword, after leading blanks; anything after the keyword that
// is not a letter or digit is ignored.
bool isVersionRecord(const std::string& line) {
    static const std::string kKeyword = "TORVEKNAV4";
    std::string::size_type i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != 'V') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, kKeyword.size(), kKeyword) != 0) return false;
    const std::string::size_type end = i + kKeyword.size();
    return end == line.size() || !std::isalnum(static_cast<unsigned char>(line[end]));
}

}  // namespace

NdbPointCount CountNdbPoints(std::istream& in) {
    NdbPointCount count;
    bool firstRecord = true;
    auto take = [&](const std::string& logical) {
        if (firstRecord)
            count.versionRecord = isVersionRecord(logical);
        else if (logical.size() >= 3 && logical[0] == 'P')
            ++count.points;
        firstRecord = false;
    };
    std::string physical, logical;
    while (std::getline(in, physical)) {
        cleanLine(physical);
        if (physical.empty() || physical[0] == '!') continue;
        logical += physical;
        if (logical.back() == '\\') {
            logical.pop_back();
            continue;
        }
        take(logical);
        logical.clear();
    }
    // A continuation still open at the end of the file ends there.
    if (!logical.empty()) take(logical);
    return count;
}
