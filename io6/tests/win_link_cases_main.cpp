// The Windows link's side of the cases the Linux driver plays under Wine
// (win_link_driver_test.cpp): runs the words on its command line (see
// link_script.h) and prints one line per operation. Times are taken in here,
// so Wine's start-up is in none of them.
#include "link_script.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        for (const auto& line : io6::script::Run(words))
            std::printf("%s\n", line.c_str());
    } catch (const std::exception& e) {
        std::printf("failed %s\n", e.what());
        return 2;
    }
    return 0;
}
