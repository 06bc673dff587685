// Controls carry the names the design gives them as their Qt object names.
#pragma once

#include <QLatin1String>

namespace quillon {

// `widget` named `name`, handed back for use in the same expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace quillon
