#pragma once

// The decimal separator of the user's locale ("." when the locale cannot be
// read). Texts shown to the operator and parameters typed by the operator use it.
char LocaleDecimalSeparator();
