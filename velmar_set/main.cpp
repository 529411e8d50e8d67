// velmar_set: sets up a gas-monitoring terminal over a serial line.
#include <memory>

#include "Tablegas.h"
#include "application.h"

int main(int argc, char** argv)
{
    return winlib::RunForm(argc, argv, {"velmar_set", "1.93"}, [] { return std::make_unique<velmar_set::TForm1>(); });
}
