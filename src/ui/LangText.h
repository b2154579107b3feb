#pragma once

#include "base/Lang.h"

#include <QString>

// A text of the general language table in the current language.
inline QString Text(int index) {
    return QString::fromStdString(Lang.GetLangAddF(index));
}
