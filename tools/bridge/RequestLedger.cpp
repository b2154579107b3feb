#include "RequestLedger.h"

std::string TRequestLedger::Key(const std::string& name, const std::string& id) {
    // A name is a topic level and holds no '/': the two parts cannot blur.
    return name + "/" + id;
}

TRequestLedger::TSeen TRequestLedger::Seen(const std::string& key) const {
    const auto found = FResults.find(key);
    if (found == FResults.end())
        return TSeen::New;
    return found->second ? TSeen::Answered : TSeen::UnderWay;
}

const std::string& TRequestLedger::Result(const std::string& key) const {
    return *FResults.at(key);
}

void TRequestLedger::Take(const std::string& key) {
    if (!FResults.emplace(key, std::nullopt).second)
        return;
    FOrder.push_back(key);
    if (FOrder.size() > FCapacity) {
        FResults.erase(FOrder.front());
        FOrder.pop_front();
    }
}

bool TRequestLedger::Answer(const std::string& key, const std::string& result) {
    const auto found = FResults.find(key);
    // Out of the window while under way: its one result goes out all the same.
    if (found == FResults.end())
        return true;
    if (found->second)
        return false;
    found->second = result;
    return true;
}
