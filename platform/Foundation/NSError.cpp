/*
 * Gives an error's own description, or else generic text such as "(io error 5.)" built from its
 * domain and code.
 */
#include "platform/Foundation/NSError.h"

namespace platform {

std::string NSError::localizedDescription() const {
    if (description) return *description;
    return "The operation couldn\u2019t be completed. (" + domain + " error " +
           std::to_string(code) + ".)";
}

}  // namespace platform
