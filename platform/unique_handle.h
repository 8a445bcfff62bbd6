/*! Move-only owners of kernel handles. Closing keeps GetLastError intact, so the code of a
 *  failure survives the close that follows it.
 *  FileHandle    : invalid value INVALID_HANDLE_VALUE (CreateFileW).
 *  ProcessHandle : invalid value nullptr (OpenProcess, CreateProcessW).
 */
#pragma once

#include <windows.h>

template <HANDLE (*InvalidValue)()> class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    bool valid() const { return handle_ != InvalidValue(); }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = InvalidValue();
        return handle;
    }
    void reset(HANDLE handle = InvalidValue()) {
        if (valid()) {
            const DWORD saved_error = GetLastError();
            CloseHandle(handle_);
            SetLastError(saved_error);
        }
        handle_ = handle;
    }

  private:
    HANDLE handle_ = InvalidValue();
};

inline HANDLE invalid_file_handle() { return INVALID_HANDLE_VALUE; }
inline HANDLE null_handle() { return nullptr; }

using FileHandle = UniqueHandle<invalid_file_handle>;
using ProcessHandle = UniqueHandle<null_handle>;
