#include "launcher/child_handle.h"

#include <atomic>

namespace {

std::atomic<HANDLE> shared_child_process{nullptr};

} // namespace

void share_child_process(HANDLE process) {
    HANDLE duplicate = nullptr;
    // Same rights as the original, not inheritable: only this process's routine uses it.
    if (DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
        shared_child_process.store(duplicate);
}

HANDLE take_shared_child_process() {
    return shared_child_process.exchange(nullptr);
}
