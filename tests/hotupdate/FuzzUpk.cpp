// Any bytes as a package: the record reader either refuses them with UPKError or returns records
// whose paths stay below the output folder and whose data lies inside the package.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "hotupdate/UPKFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    try {
        const auto records = skiff::UPKFolder::ReadRecords(in, static_cast<std::int64_t>(size));
        for (const auto& record : records) {
            const bool inside = record.startPos >= 0 && record.size >= 0 &&
                                static_cast<std::uint64_t>(record.startPos) + record.size <= size;
            const bool safe = !record.path.empty() && record.path[0] != '/' && record.path.find("..") != 0 &&
                              record.path.find("/../") == std::string::npos;
            if (!inside || !safe) std::abort();
        }
    } catch (const skiff::UPKError&) {
    }
    return 0;
}
