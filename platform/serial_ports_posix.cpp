// Which serial devices a POSIX machine has, and why one cannot be opened.
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "serial.h"

namespace platform {

namespace {

constexpr size_t kMaxPorts = 8;

// The numbers n of the entries "<prefix><n>" of a folder, in ascending order.
std::vector<unsigned long> numberedEntries(const std::string& dir, const std::string& prefix) {
    std::vector<unsigned long> numbers;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return numbers;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        numbers.push_back(std::strtoul(digits.c_str(), nullptr, 10));
    }
    closedir(d);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Linux lists a UART type for every ttyS it reserved; 0 (PORT_UNKNOWN) means no UART.
bool hasUart(const std::string& sysTtyDir, unsigned long n) {
    std::ifstream type(sysTtyDir + "/ttyS" + std::to_string(n) + "/type");
    int value = 0;
    return type >> value && value != 0;
}

}  // namespace

std::vector<std::string> serialPortTable(const std::string& devDir, const std::string& sysTtyDir) {
    std::vector<std::string> table;
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        const bool uartOnly = std::string(prefix) == "ttyS";
        for (unsigned long n : numberedEntries(devDir, prefix)) {
            if (table.size() == kMaxPorts) return table;
            if (uartOnly && !hasUart(sysTtyDir, n)) continue;
            table.push_back(devDir + "/" + prefix + std::to_string(n));
        }
    }
    return table;
}

std::vector<std::string> serialPortTable() {
    return serialPortTable("/dev", "/sys/class/tty");
}

const char* serialDeviceExample() {
    return "/dev/ttyUSB0";
}

std::string openFailureReason(int code, const std::string& devicePath) {
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device";
        case EBUSY:
            return "in use by another program";
        case ENOTTY:
            return "not a serial device";
        case EACCES:
        case EPERM: {
            // The usual cure is membership of the group the device belongs to.
            struct stat info;
            if (devicePath.empty() || stat(devicePath.c_str(), &info) != 0 || info.st_gid == 0)
                return "permission denied";
            const group* owner = getgrgid(info.st_gid);
            if (owner == nullptr) return "permission denied";
            return std::string("permission denied: join the group ") + owner->gr_name;
        }
        default:
            return errorText(code);
    }
}

}  // namespace platform
