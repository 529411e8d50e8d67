// The bare link's own start: open the port named on the command line with
// the sensor's profile and send one read request, nothing else. velmar_bench
// times velmar's start to its first byte against this.
#include "link.h"
#include "modbus_frame.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    io6::TComLink link(io6::SensorLinkProfile);
    if (!link.OpenTarget(argv[1], 2048, 2048, 9600))
        return 3;
    link.DevAddr = 7;
    link.ModbusReadInput(0, 4);
    return 0;
}
