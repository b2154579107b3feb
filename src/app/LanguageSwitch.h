#pragma once

#include <string_view>

class TCommonDatas;
class TLang;

// The operator picked a language: the name is kept (and saved at exit) even
// when its tables are missing. True when the tables were loaded, and only
// then the command catalogue is filled again in the new language; the caller
// then translates the open windows.
bool SwitchLanguage(TCommonDatas& datas, TLang& lang, std::string_view language);
