/*
 * Takes the decimal point from the locale the environment names; an unknown name throws, hence the
 * catch.
 */
#include "core/DecimalSeparator.h"

#include <locale>
#include <stdexcept>

char LocaleDecimalSeparator() {
    try {
        const std::locale user("");
        return std::use_facet<std::numpunct<char>>(user).decimal_point();
    } catch (const std::runtime_error&) {
        return '.';
    }
}
