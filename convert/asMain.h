// The command-line driver shared by the airspace conversion programs, and the report
// stream that tees to the screen and, as NDB comment lines, to the output file.
//
// A program constructs one asMain from its command line and its own texts, and looks
// at `finished`: when set, the usage text or an error has been printed and the program
// must end with retCode. Otherwise `ins` is the open input file and `ndbDat` the output
// file, under its temporary name until CommitOutputs().
#pragma once

#include <fstream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "LLSpoint.h"
#include "mapOutput.h"
#include "outputFiles.h"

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

// A file the run cannot read or write, or one that holds nothing to convert: what()
// is the one line that reports it (FileErrorText).
class ConversionFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class asMain {
  public:
    // Reads the command line, prints the banner, opens the files and sets up diagOut.
    // Prints nothing else on success. With --help, -h or -H anywhere, prints the usage
    // text on standard output instead. On any command-line error prints the usage text
    // with the reason on standard error, and on a file error one line naming the file;
    // retCode is then 3. In all these cases `finished` is set and no file is touched.
    asMain(int argc, char** argv, bool verbose, const ProgramTexts& texts_);
    asMain(const asMain&) = delete;
    asMain& operator=(const asMain&) = delete;

    // The usage text on standard error; when errArg is given, followed by an empty line
    // and "Can't understand argument(s): <errArg>".
    void cmdError(const char* errArg);
    // The usage text, the design's and then the options it leaves out.
    void PrintUsage(std::ostream& os) const;

    // "<program>: Can't <verb> <role> file <name>: <reason>".
    std::string FileErrorText(const char* verb, const char* role, const std::string& name,
                              const std::string& reason) const;

    // What the map data writer needs of this run; refers to ndbDat, diagOut and, with
    // option -A, polygonFile.
    MapOutputContext OutputContext();

    // Gives the output files their names, replacing old ones: call once the run has
    // succeeded. Throws ConversionFileError when a file could not be written; then no
    // file that was not yet in place changes.
    void CommitOutputs();

    const ProgramTexts texts;
    std::string cmdLine;      // every argument followed by a blank; home point in quotes
    std::string programName;  // argv[0] without its folder
    int retCode = 0;          // 3 after any command-line or file error
    bool finished = false;    // the program ends now, with retCode
    std::string inputFileName;
    std::string outputFileName;
    std::string ndbFileName;            // option -P; empty: none
    int ndbPoints = 1;                  // its point records; 1 without it
    NavLatLongPoint mapReferencePoint;  // home point: map origin and clip centre
    int clipKM = 0;                     // 0: no clipping
    std::ifstream ins;
    NdbOutputFile ndbDat;
    LazyTextFile polygonFile{"airspace_polygons.txt"};
    Tostream diagOut;  // screen, and ndbDat with "! " before each line

  private:
    bool ReadOptions(int argc, char** argv);
    bool OpenFiles();
    bool OpenInput();
    bool CountNdbFilePoints();
    bool CreateOutput();
    void FileError(const char* verb, const char* role, const std::string& name,
                   const std::string& reason);
};

// The part of a path after its last folder or drive separator.
std::string ProgramNameFromPath(const std::string& argv0);
