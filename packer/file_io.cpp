#include "packer/file_io.h"

#include "packer/packer_error.h"

InputFile::InputFile(const std::string& path) : path_(path) {
    file_ = open_file_for_reading(path);
    if (file_ == no_file) fail_system("cannot open '" + path + "'");
    if (!read_file_size(file_, size_)) fail_system("cannot read '" + path + "'");
}

InputFile::~InputFile() {
    if (file_ != no_file) close_file(file_);
}

bool InputFile::read_at(uint64_t offset, void* buffer, size_t count) const {
    // Offsets and sizes come from the file itself: each is checked against its length first.
    if (offset > size_ || count > size_ - offset) return false;
    auto* bytes = static_cast<char*>(buffer);
    while (count > 0) {
        const int64_t done = read_file_at(file_, bytes, count, offset);
        if (done < 0) fail_system("cannot read '" + path_ + "'");
        if (done == 0) return false;
        bytes += done, offset += uint64_t(done), count -= size_t(done);
    }
    return true;
}

size_t InputFile::read_some(void* buffer, size_t count) {
    const int64_t done = read_file_at(file_, buffer, count, position_);
    if (done < 0) fail_system("cannot read '" + path_ + "'");
    position_ += uint64_t(done);
    return size_t(done);
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    file_ = create_file_for_writing(path);
    if (file_ == no_file) fail_system("cannot create '" + path + "'");
}

OutputFile::~OutputFile() {
    if (file_ != no_file) close_file(file_);
}

void OutputFile::write(const void* data, size_t count) {
    write_at(size_, data, count);
    size_ += count;
}

void OutputFile::write_at(uint64_t offset, const void* data, size_t count) {
    if (!write_file_at(file_, data, count, offset)) fail_system("cannot write '" + path_ + "'");
}

void OutputFile::close() {
    const NativeFile file = file_;
    file_ = no_file;
    if (file != no_file && !close_file(file)) fail_system("cannot write '" + path_ + "'");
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
