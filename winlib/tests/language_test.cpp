// The language of the tools' texts: which one the user's languages choose,
// and what the link library says as the windows show it in Russian (its
// words translated, the device, numbers and the system's words kept).
#include "language.h"
#include "link_text.h"

#include "cmdline.h"
#include "link.h"
#include "port_info.h"
#include "port_loss.h"
#include "serial_devices_posix.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using winlib::Language;
using winlib::LinkText;

struct Choice {
    QStringList Languages;
    Language Chosen;
};

TEST(LanguageOf, TheFirstOfTheUsersLanguagesThatTheToolsHave)
{
    const Choice cases[] = {
        {{"ru-RU", "ru-Cyrl-RU", "ru"}, Language::Russian},
        {{"ru"}, Language::Russian},
        {{"ru-UA", "ru-Cyrl-UA"}, Language::Russian},  // Russian as spoken elsewhere
        {{"ru_RU"}, Language::Russian},
        {{"en-US", "en"}, Language::English},
        {{"de-DE", "de"}, Language::English},       // none of ours: English
        {{"uk-UA", "uk"}, Language::English},       // a neighbour, not Russian
        {{"de", "ru", "en"}, Language::Russian},    // German wanted first, Russian next
        {{"en-GB", "ru-RU"}, Language::English},    // English wanted before Russian
        {{"C"}, Language::English},
        {{}, Language::English},
    };
    for (const Choice& c : cases)
        EXPECT_EQ(winlib::LanguageOf(c.Languages), c.Chosen) << c.Languages.join(',').toStdString();
}

class InRussian : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(winlib::UseLanguage(Language::Russian)); }
    void TearDown() override { winlib::UseLanguage(Language::English); }
};

struct Said {
    const char* Name;
    std::string Text;      // as io6 words it
    const char* Russian;   // as the window shows it
};

// What io6's own functions give, for the shapes that can be made here.
TEST_F(InRussian, WhatTheLinkLibrarySaysIsTranslatedAroundTheDevice)
{
    io6::PortInfo absent{};
    absent.N = 2;
    absent.Name = "COM2";
    absent.Device = "/dev/ttyUSB7";
    absent.Chosen = true;
    io6::PortInfo none{};
    none.N = 3;
    none.Name = "COM3";
    io6::PortInfo uart{};
    uart.N = 1;
    uart.Name = "COM1";
    uart.Device = "/dev/ttyS0";
    uart.Named = true;
    uart.Present = true;
    uart.Uart = "built-in serial port, I/O port 0x3f8, IRQ 4";
    uart.NoPermission = true;
    uart.SetAside = "/dev/ttyUSB0";
    io6::PortInfo usb{};
    usb.N = 4;
    usb.Name = "COM4";
    usb.Device = "/dev/ttyUSB0";
    usb.Present = true;
    usb.ById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    usb.UsbId = "0403:6001";
    usb.Manufacturer = "FTDI";
    usb.Product = "FT232R USB UART";
    usb.Driver = "ftdi_sio";
    io6::PortInfo net{};
    net.N = 5;
    net.Name = "COM5";
    net.Device = "rfc2217://plant-7:2000";
    net.Network = true;
    net.Mode = "RFC 2217";
    net.Address = "plant-7:2000";

    const Said cases[] = {
        {"absent, chosen in Ports", io6::PortTip(absent), "/dev/ttyUSB7 (выбран в окне «Порты»): нет в системе"},
        {"no device at all", io6::PortTip(none),
         "COM3: последовательных устройств нет; устройство можно указать в IO6_COM3"},
        {"a UART named by the environment, no permission, a choice set aside", io6::PortTip(uart),
         "/dev/ttyS0 (IO6_COM1)\n"
         "встроенный последовательный порт, порт ввода-вывода 0x3f8, IRQ 4\n"
         "нет прав на открытие: вступите в группу dialout\n"
         "действует IO6_COM1; выбор /dev/ttyUSB0 отложен"},
        // The adapter's own strings and names stay as they are.
        {"a USB adapter", io6::PortTip(usb),
         "/dev/ttyUSB0\n/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
         "USB 0403:6001 FTDI FT232R USB UART (ftdi_sio)"},
        {"a serial server", io6::PortTip(net),
         "rfc2217://plant-7:2000\n"
         "сетевой сервер последовательного порта plant-7:2000, RFC 2217: линию сервера настраивает программа\n"
         "интервал чтения + 50 мс запаса на сеть; RTS переключает преобразователь сервера"},
    };
    for (const Said& c : cases)
        EXPECT_EQ(LinkText(c.Text), QString::fromUtf8(c.Russian)) << c.Name << ": " << c.Text;
}

TEST_F(InRussian, AReasonForAFailedOpenKeepsTheSystemsWords)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("plain").toStdString();
    std::ofstream(file) << "x";
    ::setenv("IO6_COM1", file.c_str(), 1);
    io6::TComLink link(io6::CardLinkProfile);
    link.NCom = 1;
    EXPECT_FALSE(link.OpenCom(2048, 2048, 9600));
    ::unsetenv("IO6_COM1");
    EXPECT_EQ(LinkText(link.LastError()), QString::fromStdString(file) + QString::fromUtf8(": не последовательный порт"));

    // A device only its owner may use: the system's words as the system
    // gives them, the advice translated with the owner and mode in it.
    ::chmod(file.c_str(), 0600);
    const std::string advice = io6::PermissionAdvice(file);
    ASSERT_FALSE(advice.empty());
    const QString shown = LinkText(file + ": Permission denied; " + advice);
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(file) + ": Permission denied; ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("пользоваться им может только владелец "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(" (права 0600)"))) << shown.toStdString();

    // A device of a group: the command to run stays as it is typed.
    if (const group* g = ::getgrnam("dialout"); g && ::chown(file.c_str(), uid_t(-1), g->gr_gid) == 0) {
        ::chmod(file.c_str(), 0660);
        const std::string groupAdvice = io6::PermissionAdvice(file);
        const QString group = LinkText(file + ": Permission denied; " + groupAdvice);
        EXPECT_TRUE(group.contains(QString::fromUtf8("принадлежит группе dialout"))) << group.toStdString();
        if (groupAdvice.find("sudo usermod") != std::string::npos) {
            EXPECT_TRUE(group.contains("\"sudo usermod -aG dialout ")) << group.toStdString();
        }
    }
}

TEST_F(InRussian, DeviceNamesAndTheSystemsWordsStayAsTheyAre)
{
    const Said cases[] = {
        // A device whose name holds what a part has: only the part is read.
        {"colon in the name", "/dev/odd: name: not a serial device", "/dev/odd: name: не последовательный порт"},
        {"a place in the name", "/dev/%2%1: in use by minicom (pid 4242)", "/dev/%2%1: занят программой minicom (pid 4242)"},
        {"the port lost", "/dev/ttyUSB0: the port hung up", "/dev/ttyUSB0: порт отключился"},
        {"a server's refusal", "plant-7:2000: the server refused 57600 baud", "plant-7:2000: сервер не принял скорость 57600 бод"},
        {"no answer from a server", "no answer from plant-7:2000 in 2.5 s", "нет ответа от plant-7:2000 за 2.5 с"},
        // The system's own words: left for the system to translate.
        {"the system's words", "/dev/ttyUSB0: Input/output error", "/dev/ttyUSB0: Input/output error"},
        {"unknown words", "something else entirely", "something else entirely"},
        {"empty", "", ""},
    };
    for (const Said& c : cases)
        EXPECT_EQ(LinkText(c.Text), QString::fromUtf8(c.Russian)) << c.Name;
    // A lost port, as the four windows say it.
    EXPECT_EQ(winlib::PortLostText("/dev/ttyUSB0: the port hung up"),
              QString::fromUtf8("Порт потерян: /dev/ttyUSB0: порт отключился. Откройте порт снова."));
}

TEST(InEnglish, WhatTheLinkLibrarySaysStaysAsItIs)
{
    ASSERT_EQ(winlib::CurrentLanguage(), Language::English);
    for (const char* text : {"/dev/ttyUSB7 (chosen in Ports): not present", "/dev/x: not a serial device",
                             "COM3: no serial device present; IO6_COM3 can name one"})
        EXPECT_EQ(LinkText(std::string(text)), QString(text));
}

TEST_F(InRussian, TheCommandLineSpeaksItWithTheArgumentAsTyped)
{
    const winlib::ProgramInfo program{"cardbuf", "1.07"};
    const char* argv[] = {"cardbuf", "--fa\xC3\xA7\xFF", nullptr};
    const winlib::ParsedCommandLine r = winlib::ParseCommandLine(2, argv, program);
    EXPECT_EQ(r.ExitCode, 2);
    // The bytes of the argument as they came, not made into UTF-8.
    EXPECT_EQ(r.Err.rfind("cardbuf: неизвестный параметр --fa\xC3\xA7\xFF\n", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find("usage: cardbuf [--line-log FILE]\n"), std::string::npos);
    EXPECT_NE(r.Err.find("  --help           показать эту справку и выйти\n"), std::string::npos) << r.Err;
}

// Qt's own buttons follow the tools' language, from the system's Qt
// translations (Debian: qt6-translations-l10n); back in English they are
// Qt's English again.
TEST(QtsOwnTexts, StandardButtonsAreRussianInARussianSessionAndEnglishOtherwise)
{
    ASSERT_TRUE(winlib::UseLanguage(Language::Russian));
    EXPECT_TRUE(winlib::QtTranslationInUse()) << "no qtbase_ru.qm in " << winlib::QtTranslationsFolder().toStdString();
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
        QMessageBox question(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(question.button(QMessageBox::No)->text(), QString::fromUtf8("&Нет"));
    }
    winlib::UseLanguage(Language::English);
    EXPECT_FALSE(winlib::QtTranslationInUse());
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}

}  // namespace
