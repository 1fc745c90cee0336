// The sink of IGC record lines.
//
// The IGC writer of a flight log emits its records through this interface: the file
// writer is one sink, the security digest (IGC_MD5_digest) another. Both therefore see
// exactly the same lines, which is what makes the digest computed when the log is stored
// comparable with the one computed from the file later.
#pragma once

#include <cstddef>

class outputIGC_base {
  public:
    outputIGC_base() = default;
    outputIGC_base(const outputIGC_base&) = delete;
    outputIGC_base& operator=(const outputIGC_base&) = delete;

    // Prepares the sink for a new file; false when it cannot take one.
    virtual bool open() = 0;
    // Ends the file; false when the sink could not complete it.
    virtual bool close() = 0;
    // One record line, zero-terminated, without line end; false when refused.
    virtual bool writeLine(const char* text) = 0;
    // Called after the last fix and event record, before the security record.
    virtual void endOfRecords() {}
    // Raw bytes outside the line structure; false when the sink takes none.
    virtual bool writeBytes(const void* bytes, std::size_t n) = 0;

    virtual ~outputIGC_base() = default;
};
