// Validation of an IGC file against its security record, and sigchk32's command line.
//
// The file is read as lines (LF or CR LF; at most kIgcMaxLine characters each), every line
// goes to an IGC_MD5_digest, the texts after the "G" of the G records are joined into the
// signature text (at most kIgcMaxSignature characters), and the digest is compared with it
// (igcSignatureMatches). Failures are thrown as IgcCheckFailure.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "igcdigest.h"

inline constexpr std::size_t kIgcMaxLine = 99;
inline constexpr std::size_t kIgcMaxSignature = 99;

inline constexpr const char* kSignatureMismatch = "Signature Mismatch";
inline constexpr const char* kFileReadError = "File Read Error";

// A file that does not validate. what() is the verdict (kSignatureMismatch or
// kFileReadError); detail() says why in the cases where the verdict alone would puzzle
// the reader (a line too long, a zero byte, an empty file), and is empty otherwise.
class IgcCheckFailure : public std::runtime_error {
  public:
    explicit IgcCheckFailure(const char* verdict, std::string detail = {})
        : std::runtime_error(verdict), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

// The file could not be opened or read; the verdict is kFileReadError.
class IgcOpenFailure : public IgcCheckFailure {
  public:
    explicit IgcOpenFailure(std::string path)
        : IgcCheckFailure(kFileReadError), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Checks the bytes of one IGC file, given in pieces of any size.
class IGCsignatureCheck {
  public:
    IGCsignatureCheck();
    // Throws IgcCheckFailure (kSignatureMismatch) at a line longer than kIgcMaxLine, a line
    // holding a zero byte, or G records longer than kIgcMaxSignature together: the rest
    // of such a file could not be covered by the digest.
    void feed(const char* data, std::size_t n);
    // Takes a last line without line end and compares; throws IgcCheckFailure
    // (kSignatureMismatch) when the file does not validate.
    void finish();

  private:
    void takeLine();

    IGC_MD5_digest digest_;
    // One more than a line may hold, for the CR before its LF.
    char line_[kIgcMaxLine + 2];
    std::size_t lineLen_ = 0;
    std::size_t lineNumber_ = 0;
    std::string signature_;
    bool sawBytes_ = false;
};

// Checks the named file; throws IgcOpenFailure when it cannot be opened or read, and as
// IGCsignatureCheck.
void validateIGCFile(const std::string& path);

// sigchk32's command line, read argument by argument (option letters in either case).
struct SigchkCommandLine {
    enum ActionT {
        kHelpAtOnce,     // no arguments, or a "?" as first or second character of the first
        kUsage,          // "-?" later, or no file named
        kUnknownOption,  // badOption names it
        kCheck,
    };
    ActionT action = kCheck;
    std::string fileName;  // the last argument that is not an option
    std::string badOption;
    bool debug = false;  // "-z"; changes nothing
};

SigchkCommandLine parseSigchkCommandLine(const std::vector<std::string>& args);
