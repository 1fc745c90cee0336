#include "PCLport.h"

// Out of line so that the class has one home for its virtual table.
PCLport::~PCLport() = default;

std::string PCLhostPort::portLabel(std::int32_t portIndex) const {
    return "COM" + std::to_string(portIndex + 1);
}
