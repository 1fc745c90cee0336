#include "vali.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

IgcCheckFailure lineTooLong(std::size_t lineNumber) {
    return IgcCheckFailure(kSignatureMismatch, "Line " + std::to_string(lineNumber) +
                                                   " is longer than 99 characters: not a VK40 log");
}

}  // namespace

IGCsignatureCheck::IGCsignatureCheck() {
    digest_.open();
}

void IGCsignatureCheck::feed(const char* data, std::size_t n) {
    if (n) sawBytes_ = true;
    while (n > 0) {
        const auto* lf = static_cast<const char*>(std::memchr(data, '\n', n));
        const std::size_t take = lf ? static_cast<std::size_t>(lf - data) : n;
        if (take > sizeof line_ - lineLen_) throw lineTooLong(lineNumber_ + 1);
        std::memcpy(line_ + lineLen_, data, take);
        lineLen_ += take;
        if (!lf) return;
        takeLine();
        data = lf + 1;
        n -= take + 1;
    }
}

void IGCsignatureCheck::finish() {
    if (lineLen_ > 0) takeLine();
    digest_.close();
    if (!sawBytes_) throw IgcCheckFailure(kSignatureMismatch, "The file is empty");
    if (!igcSignatureMatches(signature_, digest_.digest()))
        throw IgcCheckFailure(kSignatureMismatch);
}

// A line whose digest input could differ from what it shows (cut at 99 characters or at
// a zero byte) fails the check: otherwise text added there would go unnoticed.
void IGCsignatureCheck::takeLine() {
    ++lineNumber_;
    std::size_t len = lineLen_;
    lineLen_ = 0;
    if (len > 0 && line_[len - 1] == '\r') --len;
    if (len > kIgcMaxLine) throw lineTooLong(lineNumber_);
    if (std::memchr(line_, '\0', len))
        throw IgcCheckFailure(kSignatureMismatch, "Line " + std::to_string(lineNumber_) +
                                                      " holds a zero byte: not a VK40 log");
    line_[len] = '\0';
    digest_.writeLine(line_);
    if (line_[0] != 'G') return;
    if (signature_.size() + (len - 1) > kIgcMaxSignature)
        throw IgcCheckFailure(kSignatureMismatch,
                              "The G records hold more than 99 characters together");
    signature_.append(line_ + 1, len - 1);
}

void validateIGCFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) throw IgcOpenFailure(path);
    IGCsignatureCheck check;
    char buffer[64 * 1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) check.feed(buffer, got);
    // A directory opens on some systems and only fails here: it is as unreadable as a
    // missing file, and reported the same way.
    if (std::ferror(file.get())) throw IgcOpenFailure(path);
    check.finish();
}

SigchkCommandLine parseSigchkCommandLine(const std::vector<std::string>& args) {
    SigchkCommandLine cmd;
    if (args.empty() || args[0].find('?') < 2) {
        cmd.action = SigchkCommandLine::kHelpAtOnce;
        return cmd;
    }
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] != '-') {
            cmd.fileName = arg;
            continue;
        }
        const char letter =
            arg.size() == 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])))
                            : '\0';
        if (letter == '?') {
            cmd.action = SigchkCommandLine::kUsage;
            return cmd;
        }
        if (letter != 'z') {
            cmd.action = SigchkCommandLine::kUnknownOption;
            cmd.badOption = arg;
            return cmd;
        }
        cmd.debug = true;
    }
    if (cmd.fileName.empty()) cmd.action = SigchkCommandLine::kUsage;
    return cmd;
}
