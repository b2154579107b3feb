#include "link/Log.h"

#include "core/CommonDatas.h"

// Never destroyed: a link thread may log while the process ends.
TEventLog& EventLog() {
    static TEventLog* const log = new TEventLog(CSectAddToLog);
    return *log;
}

void AddLogText2(std::string_view Sender, std::string LogText, std::uint8_t status) {
    EventLog().Add(Sender, std::move(LogText), status);
}
