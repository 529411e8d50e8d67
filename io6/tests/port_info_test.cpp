// Port descriptions against a small device tree made for each test: a
// USB-serial adapter with its by-id link, a modem-class device without
// strings, a built-in UART, and the broken pieces a real tree can have.
#include "port_info.h"
#include "link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Makes the folders on the way, and replaces the file if it is there already. The stream is a
// temporary, so the text is on file before the next statement runs.
void Write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Takes the place of the link first and its target second, the reverse of create_symlink. The
// target is not checked and may lead nowhere, which the broken pieces of the tree rely on. A
// relative target counts from the folder that holds the link.
void Link(const fs::path& at, const fs::path& to)
{
    fs::create_directories(at.parent_path());
    fs::create_symlink(to, at);
}

class PortTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep runs side by side out of each other's tree. What
        // an earlier run may have left under the same name is removed before building.
        root = fs::temp_directory_path() / ("io6_ports_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        dev = root / "dev";
        byId = dev / "serial" / "by-id";
        sys = root / "sys";
        // Sends the lookups to this tree instead of the machine's own folders. The device files
        // need no root here, as the cases name them by full path.
        roots = io6::PortRoots{sys.string(), byId.string()};
        for (const char* d : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "pts/3"})
            Write(dev / d, "");

        // A USB-serial adapter: device 1-1 with its ids, interface 1-1:1.0,
        // the usb-serial port ttyUSB0 with its driver, the tty node below it.
        const fs::path usb = sys / "devices/pci0000:00/usb1/1-1";
        // The values end in a line break, as in a real sysfs; it must not reach the tooltip.
        Write(usb / "idVendor", "0403\n");
        Write(usb / "idProduct", "6001\n");
        Write(usb / "manufacturer", "FTDI\n");
        Write(usb / "product", "FT232R USB UART\n");
        const fs::path port = usb / "1-1:1.0/ttyUSB0";
        fs::create_directories(port / "tty/ttyUSB0");
        fs::create_directories(sys / "bus/usb-serial/drivers/ftdi_sio");
        // Six steps up lead from the port's folder to sys. The last part of the target, ftdi_sio,
        // is the driver's name in the description.
        Link(port / "driver", "../../../../../../bus/usb-serial/drivers/ftdi_sio");
        Link(sys / "class/tty/ttyUSB0", "../../devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0");
        // Leads back to the port's folder, which holds the driver link; the adapter's ids lie two
        // folders above it, in 1-1.
        Link(port / "tty/ttyUSB0/device", "../../../ttyUSB0");
        Link(byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
        // An adapter pulled since its by-id link was made.
        Link(byId / "usb-Gone_Adapter_0001-if00-port0", "../../ttyUSB9");

        // A modem-class device whose adapter has no strings at all.
        const fs::path acm = sys / "devices/pci0000:00/usb2/2-1";
        Write(acm / "idVendor", "2341\n");
        Write(acm / "idProduct", "0043\n");
        fs::create_directories(acm / "2-1:1.0/tty/ttyACM0");
        fs::create_directories(sys / "bus/usb/drivers/cdc_acm");
        Link(acm / "2-1:1.0/driver", "../../../../../bus/usb/drivers/cdc_acm");
        Link(sys / "class/tty/ttyACM0", "../../devices/pci0000:00/usb2/2-1/2-1:1.0/tty/ttyACM0");
        // Leads to the interface folder itself, as there is no port folder between. The ids are
        // therefore one level up here and not two, and the search has to cope with both depths.
        Link(acm / "2-1:1.0/tty/ttyACM0/device", "../..");

        // A built-in UART.
        const fs::path uart = sys / "devices/pnp0/00:01/tty/ttyS0";
        Write(uart / "type", "4\n");
        Write(uart / "port", "0x3F8\n");
        Write(uart / "irq", "4\n");
        // No folder above this one holds USB ids, so the description has to come from the port and
        // irq files beside the link.
        Link(uart / "device", "../..");
        Link(sys / "class/tty/ttyS0", "../../devices/pnp0/00:01/tty/ttyS0");

        // ttyUSB1: its sysfs node lost the link to its hardware.
        fs::create_directories(sys / "class/tty/ttyUSB1");
        // The node is there but its link ends nowhere; the description must do without the
        // hardware and still name the device.
        Link(sys / "class/tty/ttyUSB1/device", "../../../devices/gone");

        // Variables set by whoever runs the tests would decide the ports, so they are put aside
        // here and given back in TearDown.
        for (int n = 1; n <= 8; ++n) {
            const std::string var = "IO6_COM" + std::to_string(n);
            if (const char* v = std::getenv(var.c_str()))
                saved[n] = v;
            ::unsetenv(var.c_str());
        }
    }

    void TearDown() override
    {
        for (int n = 1; n <= 8; ++n) {
            const std::string var = "IO6_COM" + std::to_string(n);
            // An empty entry means there was nothing to restore. A variable that was set but empty
            // therefore ends up unset.
            if (saved[n].empty())
                ::unsetenv(var.c_str());
            else
                ::setenv(var.c_str(), saved[n].c_str(), 1);
        }
        // With an error code the removal does not throw, so a leftover folder cannot fail a test
        // that passed.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string Tip(int n, const std::string& device)
    {
        ::setenv(("IO6_COM" + std::to_string(n)).c_str(), device.c_str(), 1);
        // The variable stays set until TearDown. The roots are read at the time of the call, so a
        // test may replace them or change the tree first.
        return io6::PortTip(io6::InspectPort(n, roots));
    }

    fs::path root, dev, byId, sys;
    io6::PortRoots roots;
    // Indexed by the port number 1 to 8; entry 0 is not used.
    std::string saved[9];
};

TEST_F(PortTree, EachKindOfDeviceIsDescribedByWhatTheSystemKnows)
{
    const std::string usb0 = (dev / "ttyUSB0").string();
    const std::string ftdiId = (byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
    const std::string gone = (byId / "usb-Gone_Adapter_0001-if00-port0").string();
    // The whole text is compared, so a part that is unknown must leave no empty line or stray
    // blank behind. Named by its device, an adapter shows its stable name on the second line;
    // named by its stable name, it shows the device there after an arrow.
    struct Case {
        const char* Name;
        std::string Device;
        std::string Expected;
    } cases[] = {
        {"usb adapter", usb0,
         usb0 + " (IO6_COM2)\n" + ftdiId + "\nUSB 0403:6001 FTDI FT232R USB UART (ftdi_sio)"},
        {"usb adapter by its stable name", ftdiId,
         ftdiId + " (IO6_COM2)\n-> " + usb0 + "\nUSB 0403:6001 FTDI FT232R USB UART (ftdi_sio)"},
        {"adapter without strings", (dev / "ttyACM0").string(),
         (dev / "ttyACM0").string() + " (IO6_COM2)\nUSB 2341:0043 (cdc_acm)"},
        {"built-in uart", (dev / "ttyS0").string(),
         (dev / "ttyS0").string() + " (IO6_COM2)\nbuilt-in serial port, I/O port 0x3F8, IRQ 4"},
        {"sysfs lost its hardware link", (dev / "ttyUSB1").string(), (dev / "ttyUSB1").string() + " (IO6_COM2)"},
        {"no sysfs node (a pseudo-terminal)", (dev / "pts/3").string(), (dev / "pts/3").string() + " (IO6_COM2)"},
        {"stable name of a pulled adapter", gone, gone + " (IO6_COM2): not present"},
        {"named device missing", "/nonexistent/ttyUSB7", "/nonexistent/ttyUSB7 (IO6_COM2): not present"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tip(2, c.Device), c.Expected) << c.Name;
}

TEST_F(PortTree, MissingOrUnreadableTreesOnlyShortenTheDescription)
{
    const std::string usb0 = (dev / "ttyUSB0").string();
    // No device tree and no by-id folder at all.
    roots = io6::PortRoots{(root / "nosys").string(), (root / "noids").string()};
    EXPECT_EQ(Tip(1, usb0), usb0 + " (IO6_COM1)");

    // Unreadable strings (a folder where a file should be) are left out.
    roots = io6::PortRoots{sys.string(), byId.string()};
    // The product id is gone and the maker's name is a folder. The id becomes a question mark, the
    // name disappears with its blank, and the product's name and driver stay.
    const fs::path usb = sys / "devices/pci0000:00/usb1/1-1";
    fs::remove(usb / "manufacturer");
    fs::create_directories(usb / "manufacturer");
    fs::remove(usb / "idProduct");
    EXPECT_EQ(Tip(1, usb0), usb0 + " (IO6_COM1)\n" +
                                (byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string() +
                                "\nUSB 0403:? FT232R USB UART (ftdi_sio)");
}

TEST_F(PortTree, TheAdaptersOwnStringsCannotBreakTheTooltipsLines)
{
    const fs::path usb = sys / "devices/pci0000:00/usb1/1-1";
    // The control byte and the tab each become a question mark, and everything from the first line
    // break on is dropped, giving "Ev?l?Co".
    Write(usb / "manufacturer", std::string("Ev\x01l\tCo\n<b>second line</b>\n"));
    Write(usb / "product", std::string(500, 'x') + "\n");
    const std::string tip = Tip(1, (dev / "ttyUSB0").string());
    // Takes what follows the last line break. Had the maker's string brought its own line into the
    // tooltip, this would not begin with "USB".
    const std::string usbLine = tip.substr(tip.rfind('\n') + 1);
    EXPECT_EQ(usbLine.rfind("USB 0403:6001 Ev?l?Co xxx", 0), 0u) << usbLine;
    EXPECT_EQ(usbLine.find("second line"), std::string::npos);
    // The product's 500 characters must have been cut short for the line to stay under 160.
    EXPECT_LT(usbLine.size(), 160u);
}

TEST_F(PortTree, NamesFromOutsideCannotForgeALineOfTheTooltip)
{
    // A device name with a line break (from IO6_COMn or a file name) and
    // the link it resolves through: each stays on its own line.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // A name that would pass for a USB line of its own if its breaks were shown as they are. They
    // are written out as \x0A and \x0D, so the name stays readable, while the link is still
    // followed by its real name.
    const fs::path alias = root / "com\nUSB 0403:6001 genuine\r";
    fs::create_symlink(name, alias);
    const std::string tip = Tip(6, alias.string());
    EXPECT_EQ(tip, (root / "com\\x0AUSB 0403:6001 genuine\\x0D").string() + " (IO6_COM6)\n-> " + name);
    const std::string net = Tip(6, "socket://host\n:4001");
    EXPECT_EQ(net.find("\n:4001"), std::string::npos) << net;
    // The break at the end of the expected text shows that the whole address, with its escaped
    // character, fits on the first line.
    EXPECT_EQ(net.rfind("socket://host\\x0A:4001 (IO6_COM6)\n", 0), 0u) << net;
    ::close(slave);
    ::close(master);
}

TEST_F(PortTree, EachCallReadsAfreshSoAdaptersComeAndGo)
{
    const std::string usb0 = (dev / "ttyUSB0").string();
    const std::string ftdiId = (byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
    ::setenv("IO6_COM3", ftdiId.c_str(), 1);
    EXPECT_TRUE(io6::InspectPort(3, roots).Present);
    // The link itself stays in the by-id folder, so presence has to be judged by what it leads to.
    fs::remove(dev / "ttyUSB0");  // pulled: the by-id link now leads nowhere
    EXPECT_EQ(io6::PortTip(io6::InspectPort(3, roots)), ftdiId + " (IO6_COM3): not present");
    Write(dev / "ttyUSB0", "");  // plugged in again
    // Asked again from the start: an answer remembered from the first call would have missed the
    // removal, and one from the second the return.
    const io6::PortInfo back = io6::InspectPort(3, roots);
    EXPECT_TRUE(back.Present);
    EXPECT_EQ(back.Target, usb0);
    EXPECT_EQ(back.UsbId, "0403:6001");
}

TEST_F(PortTree, WithoutANameThePortIsWhatTheLinkWouldOpen)
{
    // The two ends of the valid range. SetUp has unset the variables, so the device depends on the
    // machine: it is compared with the link's own rule, and the text is checked only where no
    // device was found.
    for (int n : {1, 8}) {
        const io6::PortInfo info = io6::InspectPort(n, roots);
        EXPECT_FALSE(info.Named);
        EXPECT_EQ(info.Device, io6::ComDevice(n));
        if (info.Device.empty()) {
            EXPECT_EQ(io6::PortTip(info), "COM" + std::to_string(n) + ": no serial device present; IO6_COM" +
                                              std::to_string(n) + " can name one");
        }
    }
    // Outside 1..8 nothing is looked up.
    EXPECT_EQ(io6::InspectPort(9, roots).Device, "");
    EXPECT_EQ(io6::InspectPort(0, roots).Device, "");
}

TEST_F(PortTree, APseudoTerminalIsPresentAndNamedByItsRealPath)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const fs::path alias = root / "com5";
    fs::create_symlink(name, alias);
    // The terminal lies outside the small tree, so there is no hardware to describe: only the name
    // given and the real path behind it are shown.
    EXPECT_EQ(Tip(5, alias.string()), alias.string() + " (IO6_COM5)\n-> " + name);
    ::close(slave);
    ::close(master);
}

TEST_F(PortTree, ADeviceThisUserMayNotOpenSaysWhichGroupIsNeeded)
{
    // File modes do not bind root, so the refusal this test needs would not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open anything";
    ::chmod((dev / "ttyS0").c_str(), 0);
    // Without any permission bits the file can still be found, as that depends on its folder. The
    // device thus counts as present, and the tooltip gains a line instead of saying it is missing.
    const std::string tip = Tip(1, (dev / "ttyS0").string());
    EXPECT_NE(tip.find("\nno permission to open it: join the group dialout"), std::string::npos) << tip;
}

TEST_F(PortTree, ADeviceNamedDirectlyIsDescribedWhateverTheComItemsLeadTo)
{
    // The Ports dialog's list: any device, without a Com item or what decided it.
    ::setenv("IO6_COM1", "/nonexistent/ttyUSB7", 1);
    const std::string ftdiId = (byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
    // IO6_COM1 points at a missing device, so an answer about the adapter shows that the variable
    // was not asked.
    const io6::PortInfo usb = io6::InspectDevice((dev / "ttyUSB0").string(), roots);
    EXPECT_TRUE(usb.Present);
    EXPECT_EQ(usb.ById, ftdiId);
    EXPECT_EQ(usb.UsbId, "0403:6001");
    // The first line is the bare path: with no Com item involved, there is nothing in brackets to
    // say what decided.
    EXPECT_EQ(io6::PortTip(usb),
              (dev / "ttyUSB0").string() + "\n" + ftdiId + "\nUSB 0403:6001 FTDI FT232R USB UART (ftdi_sio)");
    EXPECT_EQ(io6::PortTip(io6::InspectDevice("/nonexistent/ttyUSB7", roots)), "/nonexistent/ttyUSB7: not present");
    const io6::PortInfo net = io6::InspectDevice("socket://10.0.0.5:4001", roots);
    EXPECT_TRUE(net.Network);
    EXPECT_EQ(net.Address, "10.0.0.5:4001");
    const std::string tip = io6::PortTip(net);
    EXPECT_EQ(tip.rfind("socket://10.0.0.5:4001\nserial server on the network at 10.0.0.5:4001, raw TCP", 0), 0u)
        << tip;
}

}  // namespace
