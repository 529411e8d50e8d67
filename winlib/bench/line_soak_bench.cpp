// Hours of polling with the line monitor on: cardbuf's one-second poll of a
// card's buffer, run back to back against the simulated card terminal (the
// equivalent of 8 hours; "--quick": 2 hours), with the Line window open
// (offscreen) and --line-log writing. Prints the resident memory as it goes:
// it must stay flat once the record and the view are full.
#include "line_window.h"
#include "application.h"
#include "form.h"

#include "device_maps.h"
#include "cards_sim.h"
#include "line.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

double ResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class Host : public winlib::TForm {
public:
    explicit Host(const io6::LinkProfile& profile) : TForm("soak"), link(profile)
    {
        monitor = winlib::AttachLineMonitor(*this, link, linemon::Protocol::ModbusMaster(&linemon::CardLineMap()));
    }
    io6::TComLink link;
    winlib::LineMonitor* monitor;

protected:
    void FormActivate() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int hours = quick ? 2 : 8;
    const int polls = hours * 3600;
    winlib::THeadlessApplication app(argc, argv);
    QTemporaryDir dir;
    const QString log = dir.filePath("line.log");

    devsim::Simulator sim(std::make_unique<devsim::CardTerminal>(1));
    setenv("IO6_COM1", sim.Path().c_str(), 1);
    winlib::SetCommandLine({log.toStdString()});
    // cardbuf's link with a reply ended after 2 ms of silence instead of 25,
    // so that an hour of polls takes seconds; the record and the window see
    // the same entries as at the program's own pace.
    io6::LinkProfile p = io6::CardLinkProfile;
    p.ReadInterval = 2;
    p.ReadPerByte = 1;
    p.ReadConstant = 50;
    Host host(p);
    host.show();
    host.monitor->Open();
    winlib::LineWindow* w = host.monitor->Window();
    host.link.NCom = 1;
    host.link.DevAddr = 1;
    if (!host.link.OpenCom(2048, 2048, 9600)) {
        std::fprintf(stderr, "cannot open %s: %s\n", sim.Path().c_str(), host.link.LastError().c_str());
        return 1;
    }

    std::printf("one-second polls of card 2's buffer, %d hours' worth (%d polls) back to back,\n"
                "the Line window open and --line-log on\n",
                hours, polls);
    std::printf("    %8s %9s %14s %14s %10s %12s %12s\n", "polls", "hours", "record held", "record dropped",
                "view rows", "view MiB", "resident MiB");
    const auto t0 = std::chrono::steady_clock::now();
    double fullAt = -1, last = 0;
    long silent = 0;
    for (int i = 1; i <= polls; ++i) {
        host.link.ModbusReadInput(0x4100, 16);
        io6::Bytes reply;
        if (host.link.ReadStr(reply) != 37)
            ++silent;
        // The window takes its batches on its own timer, between polls, as in the program.
        QCoreApplication::processEvents();
        if (i % 1800 == 0) {
            // The simulated terminal shares the process and keeps every byte
            // it received: let it forget them, so that only the program's
            // side is measured.
            sim.Line().ClearLog();
            const io6::LineRecord& rec = host.link.Record();
            last = ResidentMiB();
            const bool full = rec.Dropped() > 0 && w->Model()->Dropped() > 0;
            if (full && fullAt < 0)
                fullAt = last;
            std::printf("    %8d %9.1f %14zu %14llu %10d %12.2f %12.2f%s\n", i, i / 3600.0, rec.Entries().size(),
                        (unsigned long long)rec.Dropped(), w->Model()->HeldRows(),
                        w->Model()->HeldBytes() / (1024.0 * 1024.0), last, full ? "" : "   (filling)");
            std::fflush(stdout);
        }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("    %.1f s for %d polls (%ld without a whole reply); log file %.1f MiB\n", took, polls, silent,
                QFileInfo(log).size() / (1024.0 * 1024.0));
    if (fullAt >= 0)
        std::printf("    resident memory from the first full sample to the end: %.2f MiB -> %.2f MiB (%+.2f MiB)\n",
                    fullAt, last, last - fullAt);
    return 0;
}
