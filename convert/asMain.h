// The command-line driver shared by the airspace conversion programs, and the report
// stream that tees to the screen and, as NDB comment lines, to the output file.
//
// A program constructs one asMain from its command line and its own texts, and looks
// at retCode: anything but 0 means the usage text has been printed and the program must
// end with that code. Otherwise `ins` is the open input file and `ndbDat` the open
// output file.
#pragma once

#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "LLSpoint.h"
#include "mapOutput.h"

// The texts that make a conversion program its own; they must live as long as the run.
struct ProgramTexts {
    const char* versionString;  // printed after the program name
    const char* usageExamples;  // example argument lines, each ending in '\n'
};

// "Built with Compiler: <compiler>, <n>-bit (built <date>)"; fixed at build time.
extern const char* const buildInfo;

// Writes every character to each target in turn; a target with a prefix gets it before
// the first character of every line. Keeps no characters itself, so there is nothing
// to flush: each target receives exactly what is written, with its own buffering.
class TeeStreambuf : public std::streambuf {
  public:
    struct Target {
        std::ostream* pOstream;
        const char* pPrefix;  // NUL-terminated, not owned; may be null
    };
    typedef std::vector<Target> Targets_T;

    TeeStreambuf() = default;
    TeeStreambuf(const TeeStreambuf&) = delete;
    TeeStreambuf& operator=(const TeeStreambuf&) = delete;
    virtual ~TeeStreambuf() = default;

    void AddTarget(std::ostream* pOs, const char* prefix);

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

  private:
    void outputCharToAllStreams(char c);

    Targets_T targets;
    bool atStartOfLine = true;
};

// An output stream whose buffer is the tee itself.
class Tostream : public TeeStreambuf, public std::ostream {
  public:
    Tostream() : TeeStreambuf(), std::ostream(static_cast<TeeStreambuf*>(this)) {}
    void AddTarget(std::ostream* pOs, const char* prefix) { TeeStreambuf::AddTarget(pOs, prefix); }
};

// The output file. Its lines end in CR LF whichever system wrote it: the text is
// appended to NDB files, which the instrument's users keep and edit on Windows, and
// the NDB reader takes either line end. Every '\n' written becomes "\r\n".
class NdbOutputFile : public std::ostream {
  public:
    NdbOutputFile() : std::ostream(&m_buf) {}
    // Creates or empties the file; on failure the stream is left failed.
    void open(const std::string& name);
    bool is_open() const { return m_buf.file.is_open(); }

  private:
    struct CrLfBuf : std::streambuf {
        std::filebuf file;
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override { return file.pubsync(); }
    };
    CrLfBuf m_buf;
};

class asMain {
  public:
    // Reads the command line, prints the banner, opens the files and sets up diagOut.
    // Prints nothing else on success. On any command-line or file error prints the
    // usage text with the reason on standard error and leaves retCode at 3.
    asMain(int argc, char** argv, bool verbose, const ProgramTexts& texts_);
    asMain(const asMain&) = delete;
    asMain& operator=(const asMain&) = delete;

    // The usage text on standard error; when errArg is given, followed by an empty line
    // and "Can't understand argument(s): <errArg>".
    void cmdError(const char* errArg);

    // What the map data writer needs of this run; refers to ndbDat and diagOut.
    MapOutputContext OutputContext();

    const ProgramTexts texts;
    std::string cmdLine;      // every argument followed by a blank; home point in quotes
    std::string programName;  // argv[0] without its folder
    int retCode = 0;          // 3 after any command-line or file error
    std::string inputFileName;
    std::string outputFileName;
    NavLatLongPoint mapReferencePoint;  // home point: map origin and clip centre
    int clipKM = 0;                     // 0: no clipping
    std::ifstream ins;
    NdbOutputFile ndbDat;
    Tostream diagOut;  // screen, and ndbDat with "! " before each line

  private:
    bool ReadOptions(int argc, char** argv);
    bool OpenFiles();
};

// The part of a path after its last folder or drive separator.
std::string ProgramNameFromPath(const std::string& argv0);
