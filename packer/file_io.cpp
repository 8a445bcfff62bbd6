#include "packer/file_io.h"

#include "packer/packer_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void fail_system(const std::string& what) {
    fail(what + ": " + std::strerror(errno));
}

InputFile::InputFile(const std::string& path) : path_(path) {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) fail_system("cannot open '" + path + "'");
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) fail_system("cannot read '" + path + "'");
    size_ = uint64_t(status.st_size);
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool InputFile::read_at(uint64_t offset, void* buffer, size_t count) const {
    // Offsets and sizes come from the file itself: each is checked against its length first.
    if (offset > size_ || count > size_ - offset) return false;
    auto* bytes = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t done = ::pread(descriptor_, bytes, count, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) fail_system("cannot read '" + path_ + "'");
        if (done == 0) return false;
        bytes += done, offset += uint64_t(done), count -= size_t(done);
    }
    return true;
}

size_t InputFile::read_some(void* buffer, size_t count) {
    while (true) {
        const ssize_t done = ::read(descriptor_, buffer, count);
        if (done >= 0) return size_t(done);
        if (errno != EINTR) fail_system("cannot read '" + path_ + "'");
    }
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor_ < 0) fail_system("cannot create '" + path + "'");
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void OutputFile::write(const void* data, size_t count) {
    write_at(size_, data, count);
    size_ += count;
}

void OutputFile::write_at(uint64_t offset, const void* data, size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t done = ::pwrite(descriptor_, bytes, count, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) fail_system("cannot write '" + path_ + "'");
        bytes += done, offset += uint64_t(done), count -= size_t(done);
    }
}

void OutputFile::close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (descriptor >= 0 && ::close(descriptor) != 0) fail_system("cannot write '" + path_ + "'");
}

void append_u16(std::string& out, uint16_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

void append_u32(std::string& out, uint32_t value) {
    append_u16(out, uint16_t(value));
    append_u16(out, uint16_t(value >> 16));
}

void append_u64(std::string& out, uint64_t value) {
    append_u32(out, uint32_t(value));
    append_u32(out, uint32_t(value >> 32));
}
