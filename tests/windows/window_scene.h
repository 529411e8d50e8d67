// One session of a program's window against its device on COM1, taken the
// same way on Linux (in the driver's process) and on Windows (under Wine):
// the buttons as the operator presses them, then what the window shows, one
// "Control=text" line each. Built once per program (PROGRAM_HEADER,
// PROGRAM_FORM and one of SCENE_VELMAR_EVENT, SCENE_VELMAR_SET,
// SCENE_CARDBUF, SCENE_PKL_SET), since each program's form is its own TForm1.
#pragma once

#include <string>
#include <vector>

namespace winscene {

// The program's name, as its window and its far end know it.
const char* Program();

// Makes the window, runs the session, closes the window (its closing
// handler runs too) and returns what it showed. Needs the application object.
std::vector<std::string> Run();

}  // namespace winscene
