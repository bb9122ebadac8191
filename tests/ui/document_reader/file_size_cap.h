#pragma once
// Makes a file write fail the way a full disk does, for root too: caps the
// size of any file this process writes while it lives.

#include <QString>

#include <csignal>
#include <sys/resource.h>

// Caps the size of any file this process writes (root too), so a write of
// more than `bytes` fails the way a full disk does.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = saved_;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

// A cap that the document reader's small files pass and a settings file
// carrying cfg_padding() does not.
inline constexpr rlim_t kCfgCap = 4096;
inline QString cfg_padding() { return QString(8000, QLatin1Char('x')); }
