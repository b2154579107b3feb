/*
 * Records the chosen language name first, then loads its tables and rebuilds the command catalogue
 * from them.
 */
#include "app/LanguageSwitch.h"

#include "base/Lang.h"
#include "core/CommonDatas.h"
#include "protocol/CommandCatalogue.h"

bool SwitchLanguage(TCommonDatas& datas, TLang& lang, std::string_view language) {
    datas.Language = std::string(language);
    if (!lang.LoadLangFromRes(language))
        return false;
    FillCommandsArray(lang);
    return true;
}
