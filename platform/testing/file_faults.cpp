// SPDX-License-Identifier: MIT
// Test builds only: the file layer fails the operation that the environment variable
// OSTRAK_FILE_FAULT names, as "<operation>:<n>:<name>[:<bytes>]": the n-th (from 1)
// open, read, write, resize or rename (onto it) of a file whose path ends in the
// component(s) name (letters compared without regard to case, "/" and "\" alike);
// with bytes, only reads and writes of at least that many bytes count.
// OSTRAK_FILE_FAULT_LOG set, each counted operation is told on the error stream;
// OSTRAK_FREE_SPACE set to a number of bytes, every volume has that much free.
// Linked in place of platform/common/file_faults.cpp; the shipped programs never
// contain it.
#include "platform/common/file_faults.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Ostrak::Platform::FileFaults {

namespace {

struct Plan {
    Operation operation = Operation::Open;
    unsigned long nth = 0;  // 0: no fault planned
    std::string name;
    unsigned long long leastBytes = 0;
    unsigned long seen = 0;
};

bool parseOperation(const std::string& word, Operation& operation) {
    const struct {
        const char* word;
        Operation operation;
    } words[] = {{"open", Operation::Open},
                 {"read", Operation::Read},
                 {"write", Operation::Write},
                 {"resize", Operation::Resize},
                 {"rename", Operation::Rename}};
    for (const auto& candidate : words) {
        if (word == candidate.word) {
            operation = candidate.operation;
            return true;
        }
    }
    return false;
}

Plan readPlan() {
    Plan plan;
    const char* text = std::getenv("OSTRAK_FILE_FAULT");
    if (text == nullptr) return plan;
    const std::string setting(text);
    const std::size_t first = setting.find(':');
    const std::size_t second = first == std::string::npos ? first : setting.find(':', first + 1);
    if (second == std::string::npos || !parseOperation(setting.substr(0, first), plan.operation)) {
        return plan;
    }
    plan.nth = std::strtoul(setting.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
    const std::size_t third = setting.find(':', second + 1);
    plan.name = setting.substr(second + 1, third == std::string::npos ? third : third - second - 1);
    if (third != std::string::npos) {
        plan.leastBytes = std::strtoull(setting.substr(third + 1).c_str(), nullptr, 10);
    }
    return plan;
}

Plan& plan() {
    static Plan thePlan = readPlan();
    return thePlan;
}

char folded(char c) {
    return c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool named(const char* path) {
    const std::string& name = plan().name;
    const std::size_t length = std::strlen(path);
    if (name.empty() || length < name.size()) return false;
    const char* tail = path + length - name.size();
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (folded(tail[i]) != folded(name[i])) return false;
    }
    return tail == path || folded(tail[-1]) == '\\';
}

// The counted operation: true on the n-th one.
bool due(Operation operation) {
    Plan& current = plan();
    if (current.nth == 0 || current.operation != operation) return false;
    ++current.seen;
    if (std::getenv("OSTRAK_FILE_FAULT_LOG") != nullptr) {
        std::fprintf(stderr, "[fault layer: %s %lu]\n", current.name.c_str(), current.seen);
    }
    return current.seen == current.nth;
}

// The open handles on files the plan names.
std::vector<std::intptr_t>& namedHandles() {
    static std::vector<std::intptr_t> handles;
    return handles;
}

// Files may be opened and read on two threads at once: the plan and the handles are
// looked at under one lock.
std::mutex& seamLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

bool openFails(const char* path) {
    const std::lock_guard<std::mutex> guard(seamLock());
    return named(path) && due(Operation::Open);
}

bool renameFails(const char* to) {
    const std::lock_guard<std::mutex> guard(seamLock());
    return named(to) && due(Operation::Rename);
}

bool freeSpaceOverride(std::uint64_t& bytes) {
    const char* text = std::getenv("OSTRAK_FREE_SPACE");
    if (text == nullptr) return false;
    bytes = std::strtoull(text, nullptr, 10);
    return true;
}

void opened(std::intptr_t handle, const char* path) {
    const std::lock_guard<std::mutex> guard(seamLock());
    if (named(path)) namedHandles().push_back(handle);
}

void closed(std::intptr_t handle) {
    const std::lock_guard<std::mutex> guard(seamLock());
    std::vector<std::intptr_t>& handles = namedHandles();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] == handle) {
            handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

bool fails(std::intptr_t handle, Operation operation, std::size_t bytes) {
    const std::lock_guard<std::mutex> guard(seamLock());
    if (operation != Operation::Resize && bytes < plan().leastBytes) return false;
    for (const std::intptr_t held : namedHandles()) {
        if (held == handle) return due(operation);
    }
    return false;
}

}  // namespace Ostrak::Platform::FileFaults
