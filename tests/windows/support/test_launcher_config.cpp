// Launcher configuration for test programs that link launcher code but carry no payload.
#include "build/launcher_config.h"

extern "C" {
const unsigned char velkor_payload_block[16] = {'Q', 'X', 'J'};
const uint64_t velkor_payload_length = 16;
const wchar_t velkor_directory_template[] = VELKOR_DEFAULT_DIRECTORY_TEMPLATE;
const wchar_t velkor_company_name[] = L"Velkor Test Company";
const wchar_t velkor_product_name[] = L"Velkor Test Product";
const wchar_t velkor_version_text[] = VELKOR_DEFAULT_VERSION_TEXT;
const uint32_t velkor_launch_flags = 0;
const wchar_t velkor_payload_identity[] = L"0123456789abcdef0123456789abcdef";
const unsigned char velkor_entry_index[2] = {0, 0};
}
