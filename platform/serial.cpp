/*
 * SerialOpenError keeps the device and openFailureReason's text beside SystemError's context and
 * code.
 */
#include "serial.h"

namespace platform {

SerialOpenError::SerialOpenError(const std::string& context, int code, const std::string& device)
    : SystemError(context, code, errorText(code)),
      device_(device),
      reason_(openFailureReason(code, device)) {}

}  // namespace platform
