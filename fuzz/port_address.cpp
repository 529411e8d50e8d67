// Port addresses as typed in the Ports dialog, stored in the settings file
// or given in IO6_COMn: checked, normalised and parsed. A normal form is a
// fixed point: checked again it stays as it is, and a network address read
// back from its own URL is the same address.
#include "port_choice.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Fault(const char* what, const std::string& text)
{
    std::fprintf(stderr, "port_address: %s: [%s]\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    std::string normalized, why;
    if (io6::CheckPortChoice(text, normalized, why)) {
        std::string again, whyAgain;
        if (!io6::CheckPortChoice(normalized, again, whyAgain))
            Fault("a normal form is refused", normalized);
        if (again != normalized)
            Fault("a normal form changes when checked again", normalized);
    } else if (why.empty()) {
        Fault("refused without a reason", text);
    }

    io6::NetAddress address;
    why.clear();
    if (io6::ParseNetAddress(text, address, why)) {
        if (!io6::LooksLikeNetAddress(text))
            Fault("parsed as a network address without a scheme", text);
        if (address.Port <= 0 || address.Port > 65535 || address.Host.empty())
            Fault("parsed with no port or no host", text);
        io6::NetAddress back;
        std::string whyBack;
        if (!io6::ParseNetAddress(address.Url(), back, whyBack))
            Fault("its own URL is refused", address.Url());
        if (back.Host != address.Host || back.Port != address.Port || back.Mode != address.Mode)
            Fault("its own URL reads as another address", address.Url());
        (void)address.HostPort();
        (void)address.ModeText();
    }
    return 0;
}
