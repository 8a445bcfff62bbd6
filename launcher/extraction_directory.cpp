#include "launcher/extraction_directory.h"

#include "build/launcher_config.h"
#include "launcher/run_state.h"
#include "naming/template_expansion.h"
#include "platform/failure.h"

#include <windows.h>

namespace {

TextBuffer<path_capacity> full_path;

} // namespace

void name_extraction_directory() {
    const bool expanded = expand_template(extraction_directory.data(),
                                          launcher_configuration.directory_template, path_capacity);

    // GetFullPathNameW returns the length without the terminator when the path fit, the
    // size it would need when it did not, and 0 on failure.
    const DWORD length =
        GetFullPathNameW(extraction_directory.data(), path_capacity, full_path.data(), nullptr);
    if (length == 0 || length > path_capacity - 1) stop_at_limit("extraction directory path");
    if (!extraction_directory.assign(full_path.data())) stop_at_limit("extraction directory path");

    if (!expanded) report_expansion_error(launcher_configuration.directory_template);
}
