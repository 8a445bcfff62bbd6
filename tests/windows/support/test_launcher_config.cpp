// Launcher configuration for test programs that link launcher code but carry no payload.
#include "build/launcher_config.h"

namespace {

const unsigned char empty_block[16] = {'Q', 'X', 'J'};
const unsigned char empty_index[2] = {0, 0};

const bool configured = [] {
    launcher_configuration = {empty_block,
                              sizeof empty_block,
                              VELKOR_DEFAULT_DIRECTORY_TEMPLATE,
                              L"Velkor Test Company",
                              L"Velkor Test Product",
                              VELKOR_DEFAULT_VERSION_TEXT,
                              L"0123456789abcdef0123456789abcdef",
                              0,
                              empty_index};
    return true;
}();

} // namespace
