// A port lost under a program (a USB adapter pulled out, the far end gone)
// is said the same way in all four programs, in the red line each keeps for
// the link's reasons, whichever exchange found it.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "language.h"
#include "link.h"

namespace winlib {

inline QString PortLostText(const std::string& linkError)
{
    return QCoreApplication::translate("PortLoss", "Port lost: %1. Open the port again.").arg(LinkText(linkError));
}

// Calls show once per loss, with PortLostText, as soon as the link's record
// has an entry that found the port lost; an open starts watching afresh.
inline void WatchPortLoss(io6::TComLink& link, std::function<void(const QString&)> show)
{
    auto said = std::make_shared<bool>(false);
    link.Record().AddListener([&link, said, show = std::move(show)](const io6::LineEntry& e) {
        if (e.Dir == io6::LineDir::Open) {
            *said = false;
        } else if (e.PortLost && !*said) {
            *said = true;
            show(PortLostText(link.LastError()));
        }
    });
}

}  // namespace winlib
