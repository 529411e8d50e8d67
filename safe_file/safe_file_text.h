// A reason of safe_file.h as the windows show it: our own reasons in the
// user's language, the system's as the system words them. For Qt code only.
#pragma once

#include "safe_file.h"

#include <QCoreApplication>
#include <QString>

namespace safefile {

inline QString ReasonText(const Failure& why)
{
    if (!why.Reason)
        return QString::fromStdString(why.Text());
    QString text = QCoreApplication::translate("SafeFile", why.Reason);
    if (!why.Detail.empty())
        text += " (" + QCoreApplication::translate("SafeFile", "now %1").arg(QString::fromStdString(why.Detail)) + ")";
    return text;
}

}  // namespace safefile
