// velmar_event: reads a terminal's event log, sets and reads its clock.
#include "Tablegas.h"

int main(int argc, char** argv)
{
    return winlib::RunForm(argc, argv, [] { return std::make_unique<velmar_event::TForm1>(); });
}
