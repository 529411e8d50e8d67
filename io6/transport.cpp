// Which transport a port's name asks for.
#include "transport.h"

#include "port_choice.h"

namespace io6 {

std::unique_ptr<Transport> TransportFor(const std::string& device, const LinkProfile& profile,
                                        const PortHooks& hooks, size_t largestRead)
{
    if (LooksLikeNetAddress(device))
        return MakeNetTransport(profile, largestRead);
    return MakeSerialTransport(profile, hooks);
}

}  // namespace io6
