// The Ports dialog's saved choices, read without Qt: the windows keep them in
// the tools' INI file (Velmar/velmar-tools.ini in the user's configuration
// folder), section [Ports], keys Com1..Com8, in the INI form of the windows'
// settings library. A console program reads that one section here.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velmar {

// $XDG_CONFIG_HOME (else ~/.config) on Linux, %APPDATA% on Windows, followed
// by /Velmar/velmar-tools.ini. Empty when neither is known.
std::string ToolSettingsPath();

// The keys of one section with their values decoded (quotes, backslash
// escapes, a leading "@@"); empty when the file or section is missing.
std::map<std::string, std::string> ReadIniSection(const std::string& path, const std::string& section);

// Hands the saved Com1..Com8 choices to the link, as the windows do at start;
// returns what was left out and why (that item stays automatic).
std::vector<std::string> LoadPortChoices(const std::string& path);

}  // namespace velmar
