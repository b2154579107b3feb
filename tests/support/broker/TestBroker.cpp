#include "support/broker/TestBroker.h"

#include "support/Wait.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

bool TTestBroker::WriteFiles(std::string& error) {
    const std::filesystem::path& folder = FSettings.Folder;
    const std::string passwords = (folder / "passwords").string();
    for (const auto& [user, password] : FSettings.Users) {
        // -c makes the file, with the first user.
        const std::string command = std::string("mosquitto_passwd ") +
                                    (std::filesystem::exists(passwords) ? "" : "-c ") + "-b " +
                                    passwords + " " + user + " " + password + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            error = "mosquitto_passwd failed for " + user;
            return false;
        }
    }
    std::ofstream(folder / "acl") << FSettings.Acl;
    std::filesystem::create_directories(folder / "data");
    // A broker started as root would otherwise change to a user that cannot
    // read the caller's files.
    const passwd* me = ::getpwuid(::getuid());
    std::ofstream(folder / "mosquitto.conf")
        << "listener " << FPort << " 127.0.0.1\n"
        << "allow_anonymous " << (FSettings.Anonymous ? "true" : "false") << "\n"
        << (FSettings.Users.empty() ? "" : "password_file " + passwords + "\n") << "acl_file "
        << (folder / "acl").string() << "\n"
        << "persistence true\npersistence_location " << (folder / "data").string() << "/\n"
        << "user " << (me ? me->pw_name : "mosquitto") << "\n";
    return true;
}

bool TTestBroker::Start(std::string& error) {
    if (FPort == 0) {
        FPort = FreeLoopbackPort();
        if (!WriteFiles(error))
            return false;
    }
    if (!FProcess.Start(
            {XQJ_MOSQUITTO_BROKER, "-c", (FSettings.Folder / "mosquitto.conf").string()}, {},
            (FSettings.Folder / "broker.log").string())) {
        error = "mosquitto cannot be started";
        return false;
    }
    // A broker that lost its port to another program ends at once: the one
    // that answers there must be ours.
    const bool listening = WaitUntil([&] { return !FProcess.Running() || LoopbackAccepts(FPort); },
                                     std::chrono::seconds(10));
    if (!listening || !FProcess.Running()) {
        FProcess.End();
        error = "the broker did not start on port " + std::to_string(FPort);
        return false;
    }
    return true;
}
