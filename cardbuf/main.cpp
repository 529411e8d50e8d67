// cardbuf: reads the identifiers of a terminal's cards and polls one card's
// value buffer every second, over Modbus RTU.
#include "velmar_main_420.h"
#include "application.h"

int main(int argc, char** argv)
{
    return winlib::RunForm(argc, argv, {"cardbuf", "1.07"}, [] { return std::make_unique<cardbuf::TForm1>(); });
}
