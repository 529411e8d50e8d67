// velmar_event: reads a terminal's event log, sets and reads its clock.
#include "Tablegas.h"
#include "application.h"

int main(int argc, char** argv)
{
    return winlib::RunForm(argc, argv, {"velmar_event", "2.41"}, [] { return std::make_unique<velmar_event::TForm1>(); });
}
