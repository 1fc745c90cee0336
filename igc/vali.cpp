#include "vali.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::string lineTooLong(std::size_t lineNumber) {
    return "line " + std::to_string(lineNumber) + " is longer than 99 characters";
}

// Bytes of the file shown in a message: control characters must not move the cursor.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// The G records hold a digest of ours when the 15 bytes that are compared are there as
// hexadecimal digits.
bool beginsWithDigest(const std::string& signature) {
    constexpr std::size_t kComparedDigits = 30;
    if (signature.size() < kComparedDigits) return false;
    for (std::size_t i = 0; i < kComparedDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(signature[i]))) return false;
    return true;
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
        if (take > sizeof line_ - lineLen_) {
            if (lineNumber_ == 0) {
                std::memcpy(line_ + lineLen_, data, sizeof line_ - lineLen_);
                takeFirstLine(line_, sizeof line_);
            }
            fault(lineTooLong(lineNumber_ + 1));
        }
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
    if (!sawBytes_) throw IgcNotSigned("the file is empty");
    if (!vk40ARecord_ && !beginsWithDigest(signature_))
        throw IgcNotSigned(sawGRecord_ ? "no A record, and no VK40 digest in its G records"
                                       : "no A record and no G record");
    if (!igcSignatureMatches(signature_, digest_.digest()))
        throw IgcCheckFailure(kSignatureMismatch);
}

void IGCsignatureCheck::takeFirstLine(const char* line, std::size_t len) {
    if (len == 0 || line[0] != 'A') return;
    const std::string maker(line + 1, std::min<std::size_t>(len - 1, 3));
    if (maker != kVK40MakerCode)
        throw IgcNotSigned("its A record names another maker: " + printable(maker));
    vk40ARecord_ = true;
}

// A file that claims to be a VK40's was changed ("Line 9 holds a zero byte: not a VK40
// log"); any other file is simply not one ("line 9 holds a zero byte").
void IGCsignatureCheck::fault(const std::string& what) const {
    if (!vk40ARecord_) throw IgcNotSigned(what);
    std::string detail = what;
    detail[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(detail[0])));
    throw IgcCheckFailure(kSignatureMismatch, detail + ": not a VK40 log");
}

// A line whose digest input could differ from what it shows (cut at 99 characters or at
// a zero byte) fails the check: otherwise text added there would go unnoticed.
void IGCsignatureCheck::takeLine() {
    ++lineNumber_;
    std::size_t len = lineLen_;
    lineLen_ = 0;
    if (len > 0 && line_[len - 1] == '\r') --len;
    if (lineNumber_ == 1) takeFirstLine(line_, len);
    if (len > kIgcMaxLine) fault(lineTooLong(lineNumber_));
    if (std::memchr(line_, '\0', len))
        fault("line " + std::to_string(lineNumber_) + " holds a zero byte");
    line_[len] = '\0';
    digest_.writeLine(line_);
    if (line_[0] != 'G') return;
    sawGRecord_ = true;
    if (signature_.size() + (len - 1) > kIgcMaxSignature) {
        if (!vk40ARecord_) throw IgcNotSigned("the G records hold more than 99 characters");
        throw IgcCheckFailure(kSignatureMismatch,
                              "The G records hold more than 99 characters together");
    }
    signature_.append(line_ + 1, len - 1);
}

void validateIGCFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) throw IgcOpenFailure(path, std::strerror(errno));
    IGCsignatureCheck check;
    char buffer[64 * 1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) check.feed(buffer, got);
    // A directory opens on some systems and only fails here: it is as unreadable as a
    // missing file, and reported the same way.
    if (std::ferror(file.get())) throw IgcOpenFailure(path, std::strerror(errno));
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
        if (arg == "--help" || arg == "-h" || arg == "-H") {
            cmd.action = SigchkCommandLine::kHelp;
            return cmd;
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
