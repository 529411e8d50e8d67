// pkl_set: finds a gas sensor of type ПКЛ on a Modbus RTU line, reads its
// registers, writes its identifier and thresholds and sets its zero point.
#include "Tablegas.h"
#include "application.h"

int main(int argc, char** argv)
{
    return winlib::RunForm(argc, argv, {"pkl_set", "1.07"}, [] { return std::make_unique<pkl::TForm1>(); });
}
