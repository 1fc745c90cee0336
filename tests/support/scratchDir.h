// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace memline {

class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "vk40-test") {
        std::random_device random;
        do {
            dir =
                std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(dir));
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path() const { return dir.string(); }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }

  private:
    std::filesystem::path dir;
};

}  // namespace memline
