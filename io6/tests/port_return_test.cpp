// A lost port's return: what a port was is known again only when it is the
// same device, the watch wakes when the name is there again (also when the
// folder it lives in went and came back with it), and a server is tried
// again with a back-off that ends.
#include "port_return.h"
#include "line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

io6::PortIdentity Usb(const char* device, const char* ids, const char* serial, const char* iface = "00")
{
    io6::PortIdentity id;
    id.Device = device;
    id.UsbId = ids;
    id.Serial = serial;
    id.Interface = iface;
    return id;
}

TEST(PortIdentity, OnlyTheSameAdapterUnderTheSameNameIsTheSameDevice)
{
    io6::PortIdentity pty;
    pty.Device = "/tmp/COM1";
    pty.Target = "/dev/pts/3";
    io6::PortIdentity ptyAgain = pty;
    ptyAgain.Target = "/dev/pts/9";  // a new pseudo-terminal: the name decides
    io6::PortIdentity net;
    net.Device = "rfc2217://127.0.0.1:2000";
    net.Network = true;
    struct Case {
        const char* name;
        io6::PortIdentity was, now;
        bool same;
        const char* why;  // a part of the reason
    } cases[] = {
        {"the same adapter", Usb("/dev/ttyUSB0", "0403:6001", "A5"), Usb("/dev/ttyUSB0", "0403:6001", "A5"), true, ""},
        {"another serial number", Usb("/dev/ttyUSB0", "0403:6001", "A5"), Usb("/dev/ttyUSB0", "0403:6001", "B7"),
         false, "now leads to another device (USB 0403:6001, serial B7, interface 00, not USB 0403:6001, serial A5"},
        {"another make", Usb("/dev/ttyUSB0", "0403:6001", ""), Usb("/dev/ttyUSB0", "067b:2303", ""), false,
         "another device"},
        {"another port of the adapter", Usb("/dev/ttyUSB0", "0403:6010", "X", "00"),
         Usb("/dev/ttyUSB0", "0403:6010", "X", "01"), false, "interface 01"},
        {"another name", Usb("/dev/ttyUSB0", "0403:6001", "A5"), Usb("/dev/ttyUSB1", "0403:6001", "A5"), false,
         "another name"},
        {"a pseudo-terminal again", pty, ptyAgain, true, ""},
        {"a server", net, net, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(io6::SameDevice(c.was, c.now, why), c.same);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

void Write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// An adapter in a small device tree: its ids, serial and interface, and
// the tty node that sysfs names ttyName.
void Adapter(const fs::path& sys, const std::string& usbDev, const char* serial, const std::string& ttyName)
{
    const fs::path usb = sys / "devices/usb1" / usbDev;
    Write(usb / "idVendor", "0403\n");
    Write(usb / "idProduct", "6001\n");
    Write(usb / "serial", std::string(serial) + "\n");
    Write(usb / (usbDev + ":1.0") / "bInterfaceNumber", "00\n");
    const fs::path port = usb / (usbDev + ":1.0") / ttyName;
    fs::create_directories(port / "tty" / ttyName);
    fs::remove(sys / "class/tty" / ttyName);
    fs::create_directories(sys / "class/tty");
    fs::create_symlink(port / "tty" / ttyName, sys / "class/tty" / ttyName);
    fs::create_symlink(port, port / "tty" / ttyName / "device");
}

TEST(PortIdentity, AnotherAdapterPluggedInUnderTheSameNameIsToldApart)
{
    const fs::path root = fs::temp_directory_path() / ("io6_return_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path sys = root / "sys", dev = root / "dev";
    Write(dev / "ttyUSB0", "");
    const io6::PortRoots roots{sys.string(), (dev / "serial/by-id").string()};
    Adapter(sys, "1-1", "A5", "ttyUSB0");
    const io6::PortIdentity was = io6::IdentifyPort((dev / "ttyUSB0").string(), roots);
    EXPECT_EQ(was.Text(), "USB 0403:6001, serial A5, interface 00");

    // Pulled out; another adapter of the same make gets the same name.
    fs::remove_all(sys);
    Adapter(sys, "1-2", "B7", "ttyUSB0");
    std::string why;
    EXPECT_FALSE(io6::SameDevice(was, io6::IdentifyPort((dev / "ttyUSB0").string(), roots), why));
    EXPECT_NE(why.find("serial B7"), std::string::npos) << why;

    // The first one back, in another USB socket.
    fs::remove_all(sys);
    Adapter(sys, "1-3", "A5", "ttyUSB0");
    EXPECT_TRUE(io6::SameDevice(was, io6::IdentifyPort((dev / "ttyUSB0").string(), roots), why)) << why;
    fs::remove_all(root);
}

bool Readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

TEST(PortReturnWatch, WakesWhenTheNameIsThereAgainAlsoInAFolderThatCameBackWithIt)
{
    const fs::path root = fs::temp_directory_path() / ("io6_watch_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Like /dev/serial/by-id, the folder goes with the last adapter.
    const fs::path name = root / "by-id" / "COM1";
    io6::PortReturnWatch watch(name.string());
    ASSERT_GE(watch.Fd(), 0);
    EXPECT_FALSE(watch.Present());
    EXPECT_FALSE(Readable(watch.Fd(), 50));

    fs::create_directories(name.parent_path());
    ASSERT_TRUE(Readable(watch.Fd(), 2000));
    watch.Drain();
    EXPECT_FALSE(watch.Present());

    devsim::PtyLine adapter;
    adapter.Link(name.string());
    ASSERT_TRUE(Readable(watch.Fd(), 2000));
    watch.Drain();
    EXPECT_TRUE(watch.Present());

    // A name that leads to no device (a plain file) is not a port's return.
    io6::PortReturnWatch fileWatch((root / "plain").string());
    Write(root / "plain", "x");
    ASSERT_TRUE(Readable(fileWatch.Fd(), 2000));
    fileWatch.Drain();
    EXPECT_FALSE(fileWatch.Present());
    fs::remove_all(root);
}

TEST(PortReturn, AServerIsTriedAgainLessAndLessOftenAndNotForEver)
{
    std::vector<int> delays;
    for (int tries = 0; tries < 8; ++tries)
        delays.push_back(io6::NetRetryDelayMs(tries));
    EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    int tries = 0;
    int64_t waited = 0;
    for (int d; (d = io6::NetRetryDelayMs(tries)) >= 0; ++tries)
        waited += d;
    EXPECT_GE(waited, 29 * 60 * 1000);
    EXPECT_LE(waited, 31 * 60 * 1000);
}

}  // namespace
