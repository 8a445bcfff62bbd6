// The link command taken from the compiler driver's -### output for lld.
#include "packer/lld_link.h"
#include "packer/packer_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case pairs one line of driver output with the argument vector that split_driver_line must
// return for it.
struct SplitCase {
    const char* line;
    std::vector<std::string> arguments;
};

// The cases cover quoted paths with spaces, an empty quoted argument, backslash escapes for quotes
// and backslashes, tabs and trailing blanks, and an empty line that yields no arguments.
const SplitCase split_cases[] = {
    {R"( "/usr/bin/ld" "-o" "a.exe")", {"/usr/bin/ld", "-o", "a.exe"}},
    {R"( "dir with space/x.o" "")", {"dir with space/x.o", ""}},
    {R"( "say \"hi\"" "back\\slash\\")", {"say \"hi\"", "back\\slash\\"}},
    {"\t\"a\"\t\"b\"  ", {"a", "b"}},
    {"", {}},
};

TEST(LldLink, SplitsDriverLines) {
    for (const auto& c : split_cases)
        EXPECT_EQ(split_driver_line(c.line), c.arguments) << c.line;
}

TEST(LldLink, TakesTheCollect2LineWithoutThePlugin) {
    const std::string output =
        "Using built-in specs.\n"
        "COLLECT_GCC=x86_64-w64-mingw32-g++-posix\n"
        " \"/usr/lib/gcc/x86_64-w64-mingw32/12-posix/collect2\" \"-plugin\" "
        "\"/usr/lib/gcc/liblto_plugin.so\" \"-plugin-opt=/usr/lib/gcc/lto-wrapper\" "
        "\"-plugin-opt=-pass-through=-lmingw32\" \"-m\" \"i386pep\" \"--subsystem\" \"windows\" "
        "\"-o\" \"linked.exe\" \"payload.o\" \"-lmingw32\"\n"
        "COLLECT_GCC_OPTIONS='-o' 'linked.exe'\n";
    // The collect2 path is replaced by the given linker. -plugin and the file after it are
    // dropped, as is every -plugin-opt argument, and the rest keeps its order.
    EXPECT_EQ(lld_link_command(output, "/usr/bin/ld.lld"),
              (std::vector<std::string>{"/usr/bin/ld.lld", "-m", "i386pep", "--subsystem",
                                        "windows", "-o", "linked.exe", "payload.o", "-lmingw32"}));
    // Output with no collect2 command line is refused with PackerError.
    EXPECT_THROW(lld_link_command("COLLECT_GCC=gcc\n", "ld.lld"), PackerError);
}

} // namespace
