// Entry of every Windows test program: "--probe NAME args..." runs one probe in this process
// (for code that ends the process); anything else runs the GoogleTest cases.
#include "support/process_run.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "--probe") == 0) {
        int wide_count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
        const ProbeFunction probe = find_probe(argv[2]);
        if (probe == nullptr) {
            fprintf(stderr, "unknown probe %s\n", argv[2]);
            return 99;
        }
        return probe(wide_count - 3, wide + 3);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
