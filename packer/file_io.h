/*! File access for the packer (through system.h), with failures that name the file.
 *
 *  InputFile  : read-only; read_at fills the whole buffer, or returns false for a range that
 *               does not lie within the file's length as opened (or that a shrunk file lacks).
 *  OutputFile : created or truncated; write writes everything at the end, write_at patches
 *               bytes already written. Both throw PackerError naming the path on failure.
 *  Both close their file when destroyed.
 */
#pragma once

#include "packer/system.h"

#include <cstdint>
#include <string>

class InputFile {
  public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    uint64_t size() const { return size_; }
    bool read_at(uint64_t offset, void* buffer, size_t count) const;
    /*! Reads up to `count` bytes at the current position. @return : bytes read, 0 at the end. */
    size_t read_some(void* buffer, size_t count);

  private:
    std::string path_;
    NativeFile file_ = no_file;
    uint64_t size_ = 0;
    uint64_t position_ = 0; // of read_some
};

class OutputFile {
  public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, size_t count);
    void write(const std::string& data) { write(data.data(), data.size()); }
    void write_at(uint64_t offset, const void* data, size_t count);
    uint64_t size() const { return size_; }
    /*! Closes the file and reports a failed close (a delayed write error). */
    void close();

  private:
    std::string path_;
    NativeFile file_ = no_file;
    uint64_t size_ = 0;
};

/*! Little-endian field helpers for the binary formats the packer reads and writes. */
inline uint16_t load_u16(const unsigned char* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}
inline uint32_t load_u32(const unsigned char* bytes) {
    return uint32_t(load_u16(bytes)) | uint32_t(load_u16(bytes + 2)) << 16;
}
inline uint64_t load_u64(const unsigned char* bytes) {
    return uint64_t(load_u32(bytes)) | uint64_t(load_u32(bytes + 4)) << 32;
}
void append_u16(std::string& out, uint16_t value);
void append_u32(std::string& out, uint32_t value);
void append_u64(std::string& out, uint64_t value);
