// Helpers of the conversion tests: captured standard streams, a scratch working
// folder, and argv built from strings.
#pragma once

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "asMain.h"

// The texts of the program under test: "Test Utility Version 1" and one example line.
extern const ProgramTexts kTestTexts;

// Redirects a standard stream into a string for the lifetime of the object.
class CapturedStream {
  public:
    explicit CapturedStream(std::ostream& os) : m_os(os), m_old(os.rdbuf(m_buf.rdbuf())) {}
    ~CapturedStream() { m_os.rdbuf(m_old); }
    std::string str() const { return m_buf.str(); }

  private:
    std::ostream& m_os;
    std::ostringstream m_buf;
    std::streambuf* m_old;
};

// The names in the current folder, sorted, each followed by a blank.
std::string Listing();

// A fresh, empty current folder for one test; the previous one is restored after.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    std::filesystem::path path() const { return m_dir; }

  private:
    std::filesystem::path m_old;
    std::filesystem::path m_dir;
};

void WriteFile(const std::string& name, const std::string& text);
std::string ReadFile(const std::string& name);

// argv of a command line; the strings live as long as the object.
class Args {
  public:
    Args(std::initializer_list<std::string> args) : Args(std::vector<std::string>(args)) {}
    explicit Args(std::vector<std::string> args) : m_args(std::move(args)) {
        for (auto& a : m_args) m_ptrs.push_back(a.data());
        m_ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(m_args.size()); }
    char** argv() { return m_ptrs.data(); }

  private:
    std::vector<std::string> m_args;
    std::vector<char*> m_ptrs;
};
