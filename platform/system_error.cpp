/*
 * Builds SystemError exceptions whose what() joins the context and the system's text; the
 * one-argument systemError uses the calling thread's last error code.
 */
#include "system_error.h"

namespace platform {

SystemError::SystemError(const std::string& context, int code, const std::string& osText)
    : std::runtime_error(context + ": " + osText),
      context_(context),
      code_(code),
      osText_(osText) {}

SystemError systemError(const std::string& context) {
    return systemError(context, lastErrorCode());
}

SystemError systemError(const std::string& context, int code) {
    return SystemError(context, code, errorText(code));
}

}  // namespace platform
