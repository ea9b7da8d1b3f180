// The parts of File both sides share: ownership of the handle, and whole transfers
// built from the system's single ones.
#include <utility>

#include "platform/common/file_faults.h"
#include "platform/common/primitives.h"
#include "platform/file.h"

namespace Ostrak::Platform {

namespace {

// Moves exactly length bytes with step (one system transfer), looping over short
// transfers; false when a step fails or moves nothing.
template <typename Byte, typename Step>
bool transferAll(Byte* bytes, std::size_t length, Step step) {
    while (length > 0) {
        std::size_t done = 0;
        if (!step(bytes, length, done) || done == 0) return false;
        bytes += done;
        length -= done;
    }
    return true;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() { close(); }

bool File::read(void* data, std::size_t length) {
    if (FileFaults::fails(handle_, FileFaults::Operation::Read, length)) return false;
    return transferAll(static_cast<unsigned char*>(data), length,
                       [this](unsigned char* at, std::size_t count, std::size_t& done) {
                           return readSome(handle_, at, count, done);
                       });
}

bool File::write(const void* data, std::size_t length) {
    if (FileFaults::fails(handle_, FileFaults::Operation::Write, length)) return false;
    return transferAll(static_cast<const unsigned char*>(data), length,
                       [this](const unsigned char* at, std::size_t count, std::size_t& done) {
                           return writeSome(handle_, at, count, done);
                       });
}

}  // namespace Ostrak::Platform
