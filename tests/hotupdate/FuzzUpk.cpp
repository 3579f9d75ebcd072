// Any bytes as a package: the record reader either refuses them with UPKError or returns records
// whose paths stay below the output folder and whose data lies inside the package.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "hotupdate/UPKFolder.h"

namespace {

// Independent of the reader's own check: rooted, or a ".." segment between separators.
bool StaysBelow(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (path.compare(start, i - start, "..") == 0 && i - start == 2) return false;
            start = i + 1;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    try {
        const auto records = skiff::UPKFolder::ReadRecords(in, static_cast<std::int64_t>(size));
        for (const auto& record : records) {
            const bool inside = record.startPos >= 0 && record.size >= 0 &&
                                static_cast<std::uint64_t>(record.startPos) + record.size <= size;
            if (!inside || !StaysBelow(record.path)) std::abort();
        }
    } catch (const skiff::UPKError&) {
    }
    return 0;
}
