// Recorded sessions of the four programs as the link's record holds them:
// opens, writes and reads with fixed times, so that the line monitor's text
// and CSV output for them is the same on every run and can be kept as golden
// files. Each session follows what its program sends, with the faults the
// line and the devices show in the field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "line_record.h"

namespace line_sessions {

struct Session {
    std::string Name;     // the golden files' name
    std::string Program;  // whose tables read it
    std::vector<io6::LineEntry> Entries;
};

std::vector<Session> AllSessions();

}  // namespace line_sessions
