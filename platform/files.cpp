#include <algorithm>
#include <cctype>

#include "files.h"

namespace platform {

namespace {

int fold(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // Greedy matching with a single back-track point: the last "*" seen. Linear enough
    // for file names, and without recursion on hostile patterns.
    size_t p = 0, n = 0;
    size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Used by the per-system searches.
void sortByName(std::vector<FileInfo>& files) {
    std::sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) {
        const bool lessFolded =
            std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                         [](char x, char y) { return fold(x) < fold(y); });
        const bool greaterFolded =
            std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                         [](char x, char y) { return fold(x) < fold(y); });
        if (lessFolded != greaterFolded) return lessFolded;
        return a.name < b.name;
    });
}

}  // namespace platform
