#pragma once
// Caps the size of the files this process may write, as a full disk would:
// a write beyond the cap fails with an error instead of a signal. The old cap
// and signal handling come back when the object goes. Windows has no such
// cap: there kAvailable is false and the tests that need one are skipped.
#ifdef _WIN32

namespace korvel::test_support {

class FileSizeLimit {
public:
    static constexpr bool kAvailable = false;
    explicit FileSizeLimit(unsigned long long) {}
};

}  // namespace korvel::test_support

#else

#include <sys/resource.h>

#include <csignal>

namespace korvel::test_support {

class FileSizeLimit {
public:
    static constexpr bool kAvailable = true;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = saved_;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace korvel::test_support

#endif
