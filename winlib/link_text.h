// What the link library (io6) says, in the chosen language (UseLanguage in
// language.h): its reasons and port descriptions are made of a known set of
// phrases, each line one of them with the device, a number or the system's
// own words in its places. A line that is none of them (the system's words,
// a device's own strings) stays as it is.
#pragma once

#include <QString>

#include <string>

namespace winlib {

QString LinkText(const QString& text);
QString LinkText(const std::string& text);

}  // namespace winlib
