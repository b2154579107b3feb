// The station with one controller connected, for the test that ends its
// process in every way a process ends. It prints "connected" once the
// controller is registered, then runs until its process is ended.
//   xqj_station_end_child PORT PASSWORD FOLDER
// The controller is looked for on 127.0.0.1:PORT; FOLDER holds the station's files.

#include "app/windows/EndSignals.h"
#include "app/windows/MainWindow.h"
#include "core/CommonDatas.h"
#include "devices/ConnectFlow.h"
#include "ui/ImageLibrary.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

bool Registered() {
    for (const auto& row : LinkManager().Rows())
        if (row.ConType != ConTypeDisconnected)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: xqj_station_end_child PORT PASSWORD FOLDER\n");
        return 2;
    }
    CloseOnEndSignals(application);
    if (const QString failure = OpenImageLibrary(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
        return 2;
    }
    TStationOptions options;
    options.Places = {argv[3], argv[3]};
    options.KeyFolder = std::filesystem::path(argv[3]) / "key";
    auto* form = new TForm2(options);
    form->show();

    // As the connect window does: the flow connects, and the test waits for the registration.
    std::optional<TConnectFlow> flow(std::in_place, nullptr);
    TConnectRequest request;
    request.USB = false;
    request.Password = argv[2];
    request.Lan.IP = "127.0.0.1";
    request.Lan.Port = argv[1];
    request.Lan.MAC = "0x00 0xF8 0xDC 0x3F 0x00 0x00";
    request.Lan.Mask = "255.255.255.0";
    request.Lan.MainGate = "127.0.0.1";
    flow->Connect(request);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (Registered()) {
            ticks.stop();
            std::printf("connected\n");
            std::fflush(stdout);
        }
    });
    ticks.start(50);

    const int result = application.exec();
    delete form;
    flow.reset();
    return result;
}
