// The programs' logic works on std::string in UTF-8 (the line's byte strings
// stay separate); these two cross into Qt.
#pragma once

#include <QString>

#include <string>

namespace winlib {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace winlib
