// Port descriptions on Linux: the device from ComDevice, its name under
// /dev/serial/by-id, and what sysfs says about the hardware behind it.
#include "port_info.h"

#include "link.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace io6 {

namespace fs = std::filesystem;

namespace {

// sysfs values and by-id names come from the device itself (a USB adapter's
// strings): one line, printable, and the device's own strings short.
std::string Clean(const std::string& s, size_t max = 120)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n' || c == '\r')
            break;
        out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
        if (out.size() >= max)
            break;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The first line of a small file, or empty when it cannot be read.
std::string ReadLine(const fs::path& p)
{
    FILE* f = std::fopen(p.c_str(), "re");
    if (!f)
        return {};
    char buf[256];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    return Clean(std::string(buf, n));
}

// Where p leads after every link, or empty when it leads nowhere (a broken
// link, a device that has gone).
fs::path Resolve(const fs::path& p)
{
    std::error_code ec;
    fs::path r = fs::canonical(p, ec);
    return ec ? fs::path() : r;
}

bool Within(const fs::path& p, const fs::path& root)
{
    const auto rel = p.lexically_relative(root);
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// The by-id name whose link leads to target. Links that lead nowhere (an
// adapter pulled since udev made them) are passed over.
std::string FindById(const fs::path& dir, const fs::path& target)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return {};
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::path p = it->path();
        if (Resolve(p) == target)
            return Clean(p.string(), std::string::npos);
    }
    return {};
}

void ReadUsb(const fs::path& sysRoot, const fs::path& ttyDir, PortInfo& info)
{
    const fs::path device = Resolve(ttyDir / "device");
    if (device.empty())
        return;
    if (const fs::path driver = Resolve(device / "driver"); !driver.empty())
        info.Driver = Clean(driver.filename().string());
    // The USB device with its ids sits one or two levels above the tty's own
    // node (usb-serial port, then interface); stay inside the tree.
    fs::path dir = device;
    for (int up = 0; up < 4 && Within(dir, sysRoot); ++up, dir = dir.parent_path()) {
        const std::string vendor = ReadLine(dir / "idVendor");
        if (vendor.empty())
            continue;
        const std::string product = ReadLine(dir / "idProduct");
        info.UsbId = vendor + ":" + (product.empty() ? "?" : product);
        info.Manufacturer = ReadLine(dir / "manufacturer");
        info.Product = ReadLine(dir / "product");
        info.Serial = ReadLine(dir / "serial");
        // The interface the tty hangs off, for adapters with several ports.
        for (fs::path i = device; Within(i, sysRoot) && i != dir; i = i.parent_path())
            if (const std::string n = ReadLine(i / "bInterfaceNumber"); !n.empty()) {
                info.Interface = n;
                break;
            }
        return;
    }
}

void ReadUart(const fs::path& ttyDir, PortInfo& info)
{
    const std::string type = ReadLine(ttyDir / "type");
    if (type.empty() || type == "0")
        return;
    const std::string port = ReadLine(ttyDir / "port");
    const std::string mem = ReadLine(ttyDir / "iomem_base");
    const std::string irq = ReadLine(ttyDir / "irq");
    std::string where;
    if (!port.empty() && port != "0x0")
        where = "I/O port " + port;
    else if (!mem.empty() && mem != "0x0")
        where = "memory " + mem;
    if (!irq.empty() && irq != "0")
        where += (where.empty() ? "" : ", ") + std::string("IRQ ") + irq;
    info.Uart = where.empty() ? "built-in serial port" : "built-in serial port, " + where;
}

}  // namespace

namespace {

// What the system knows of the local device info.Device.
void InspectLocal(PortInfo& info, const PortRoots& roots)
{
    const fs::path target = Resolve(info.Device);
    info.Present = !target.empty();
    if (!info.Present)
        return;
    if (target != fs::path(info.Device))
        info.Target = target.string();
    // access() asks without opening: opening a tty can raise DTR on the line.
    info.NoPermission = ::access(target.c_str(), R_OK | W_OK) != 0 && errno == EACCES;

    const fs::path sysRoot = roots.Sys.empty() ? fs::path("/sys") : fs::path(roots.Sys);
    const fs::path byId = roots.ById.empty() ? fs::path("/dev/serial/by-id") : fs::path(roots.ById);
    info.ById = FindById(byId, target);

    // sysfs knows the device by its kernel name, the last part of /dev/ttyUSB0.
    const fs::path ttyDir = sysRoot / "class" / "tty" / target.filename();
    std::error_code ec;
    if (!fs::is_directory(ttyDir, ec))
        return;
    ReadUsb(sysRoot, ttyDir, info);
    if (info.UsbId.empty()) {
        info.Driver.clear();  // a built-in port's driver name says nothing useful
        ReadUart(ttyDir, info);
    }
}

}  // namespace

PortInfo InspectPort(int n, const PortRoots& roots)
{
    PortInfo info;
    if (InspectChoice(n, info) || info.Device.empty())
        return info;
    InspectLocal(info, roots);
    return info;
}

PortInfo InspectDevice(const std::string& device, const PortRoots& roots)
{
    PortInfo info;
    info.Device = device;
    if (!InspectNetwork(info) && !device.empty())
        InspectLocal(info, roots);
    return info;
}

std::string PortTip(const PortInfo& raw)
{
    const PortInfo info = OneLineEach(raw);
    if (info.Device.empty())
        return info.Name + ": no serial device present; IO6_" + info.Name + " can name one";
    if (info.Network)
        return NetworkTip(info);
    std::string tip = info.Device + DecidedBy(info);
    if (!info.Present)
        return tip + ": not present" +
               (info.SetAside.empty() ? "" : "\nIO6_" + info.Name + " decides; the choice " + info.SetAside + " is set aside");
    if (!info.Target.empty())
        tip += "\n-> " + info.Target;
    if (!info.ById.empty() && info.ById != info.Device)
        tip += "\n" + info.ById;
    if (!info.UsbId.empty()) {
        tip += "\nUSB " + info.UsbId;
        for (const std::string* s : {&info.Manufacturer, &info.Product})
            if (!s->empty())
                tip += " " + *s;
        if (!info.Driver.empty())
            tip += " (" + info.Driver + ")";
    }
    if (!info.Uart.empty())
        tip += "\n" + info.Uart;
    if (info.NoPermission)
        tip += "\nno permission to open it: join the group dialout";
    if (!info.SetAside.empty())
        tip += "\nIO6_" + info.Name + " decides; the choice " + info.SetAside + " is set aside";
    return tip;
}

}  // namespace io6
