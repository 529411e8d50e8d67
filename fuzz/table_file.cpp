// The gas table file as the configuration tool loads it ("Read the file"):
// the file's bytes cut into lines and fields, the numbers read in the user's
// notation and scaled, then the whole upload the table makes. Input: a byte
// choosing the decimal separator, then the file's bytes.
#include "rtl.h"
#include "table_file.h"
#include "upload.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "table_file: %s\n", what);
    std::abort();
}

const std::string kVersion = "12";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The file is read from the working folder, as the tool reads it: one
    // folder of this process's own.
    const fs::path dir = fs::temp_directory_path() / ("velmar-fuzz-table-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const std::string separator = (bytes[0] & 1) ? "," : ".";
    const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    {
        std::ofstream out(velmar_set::TableFileName(kVersion), std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    bool tooMany = false;
    const auto lines = velmar_set::SplitTableText(text, velmar_set::MaxRows, tooMany);
    for (const auto& line : lines)
        if (line.size() > size_t(velmar_set::LineMax))
            Fault("a line kept longer than its 50 characters");

    velmar_set::TableState state;
    velmar_set::LoadProgress progress;
    try {
        velmar_set::LoadTable(state, kVersion, separator, &progress);
    } catch (const rtl::Exception&) {
        if (progress.Scaled)
            Fault("a load that raised after it was complete");
        return 0;
    }
    if (state.NGas < 0 || state.NGas > velmar_set::MaxRows || state.Incomplete)
        Fault("a loaded table out of its bounds");
    for (int r = 1; r <= state.NGas; ++r) {
        (void)velmar_set::EncodeGasRow(state.Cells[size_t(r)]);
        for (const auto& cell : state.Cells[size_t(r)])
            (void)velmar_set::Win1251ToUtf8(cell);
    }
    // The upload it makes, step by step, to its end.
    velmar_set::StartUpload(state);
    for (int step = 0; step < 4 * velmar_set::MaxUploadRows + 8; ++step)
        if (!velmar_set::UploadStep(state).TimerOn)
            return 0;
    Fault("an upload that does not end");
    return 0;
}
