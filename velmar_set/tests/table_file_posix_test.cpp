// The user's decimal separator on Linux: from the environment's locale.
#include "table_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace velmar_set;

namespace {

TEST(LocaleDecimalSeparator, ComesFromTheEnvironment)
{
    // Builds a Russian numeric locale in a scratch directory, where the
    // machine has the locale sources and the tool for it.
    const fs::path dir = fs::temp_directory_path() / ("vs_locale_" + std::to_string(::getpid()));
    const fs::path loc = dir / "ru_RU.UTF-8";
    fs::create_directories(dir);
    const std::string cmd = "localedef -i ru_RU -f UTF-8 '" + loc.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(loc / "LC_NUMERIC")) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no ru_RU locale source or localedef here";
    }
    // In a child process: the environment changes stay there, and so does
    // what the C library keeps of a locale loaded from a private path.
    auto separatorWith = [&dir](const char* lcAll) {
        int fds[2];
        if (::pipe(fds) != 0)
            return std::string("pipe failed");
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            ::setenv("LOCPATH", dir.c_str(), 1);
            ::setenv("LC_ALL", lcAll, 1);
            const std::string sep = LocaleDecimalSeparator();
            const ssize_t w = ::write(fds[1], sep.data(), sep.size());
            ::_exit(w == ssize_t(sep.size()) ? 0 : 1);
        }
        ::close(fds[1]);
        std::string got;
        char buf[16];
        ssize_t k;
        while ((k = ::read(fds[0], buf, sizeof buf)) > 0)
            got.append(buf, size_t(k));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return got;
    };
    const std::string sep = separatorWith("ru_RU.UTF-8");
    const std::string cSep = separatorWith("C");
    fs::remove_all(dir);
    EXPECT_EQ(sep, ",");
    EXPECT_EQ(cSep, ".");
}

}  // namespace
