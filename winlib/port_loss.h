// A port lost under a program (a USB adapter pulled out, the far end gone)
// is said the same way in all four programs, in the red line each keeps for
// the link's reasons, whichever exchange found it. The port then comes back
// by itself: when the same device is there again under the same name (or the
// serial server answers again), it is opened again with the same settings
// and the program says so. Another device on that name is not taken.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <string>

#include "link_text.h"
#include "link.h"

class QObject;

namespace winlib {

inline QString PortLostText(const std::string& linkError)
{
    return QCoreApplication::translate("PortLoss", "Port lost: %1. Open the port again.").arg(LinkText(linkError));
}

// Calls show once per loss, with PortLostText, as soon as the link's record
// has an entry that found the port lost; an open starts watching afresh.
// From the loss on, watches for the port's return (owned by owner, which
// must outlive nothing but itself): when it is back, show gets "Port back:
// <device>." and what afterBack adds (what the program does now, or what
// was cut and must be started again); a device that is not the one lost gets
// a reason instead and is not taken.
void WatchPortLoss(QObject* owner, io6::TComLink& link, std::function<void(const QString&)> show,
                   std::function<QString()> afterBack = {});

}  // namespace winlib
