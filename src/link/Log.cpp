#include "link/Log.h"

#include "core/CommonDatas.h"

TEventLog& EventLog() {
    static TEventLog log(CSectAddToLog);
    return log;
}

void AddLogText2(std::string_view Sender, std::string LogText, std::uint8_t status) {
    EventLog().Add(Sender, std::move(LogText), status);
}
