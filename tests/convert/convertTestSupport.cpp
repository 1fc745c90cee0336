/*
 * Supplies the conversion tests with the program texts they pass to asMain, a scratch working
 * folder for each test, and small file helpers. ScratchFolder creates a folder under the system
 * temp folder, makes it the current path, and on destruction switches back and removes it.
 * WriteFile, ReadFile and Listing use names relative to the current path, so they act inside that
 * folder while it lives.
 */
#include "convertTestSupport.h"

#include "asMain.h"

#include <algorithm>
#include <atomic>
#include <chrono>

const ProgramTexts kTestTexts = {"Test Utility Version 1",
                                 "  lake.tnp \"49:59.067 N 011:38.317 E\"\n"};

ScratchFolder::ScratchFolder() : m_old(std::filesystem::current_path()) {
    static std::atomic<int> counter{0};
    // A clock stamp plus a process-wide counter keeps apart two folders made in the same clock
    // tick.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_dir = std::filesystem::temp_directory_path() /
            ("convert_test_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(m_dir);
    std::filesystem::current_path(m_dir);
}

ScratchFolder::~ScratchFolder() {
    std::filesystem::current_path(m_old);
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing from the
    // destructor.
    std::filesystem::remove_all(m_dir, ec);
}

void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary);
    f << text;
}

std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so sorting makes the listing comparable as one
    // string.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& n : names) text += n + " ";
    return text;
}
