// A profile's password field may hold anything: unprotecting it must never
// fail, and any password protected here must come back unchanged.

#include "base/PasswordProtector.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const TPasswordProtector& Protector() {
    static const TPasswordProtector protector = [] {
        char folder[] = "/tmp/xqj-fuzz-key-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        return TPasswordProtector(folder);
    }();
    return protector;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)Protector().Unprotect(text);
    (void)Protector().Unprotect(std::string(ProtectedPasswordPrefix) + text);

    const std::optional<std::string> stored = Protector().Protect(text);
    if (!stored || Protector().Unprotect(*stored).Password != text)
        std::abort();
    return 0;
}
