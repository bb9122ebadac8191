#pragma once
// What the stand-ins run by hand (scripts/<peer>-standin) share: the --port
// argument, and the loop that prints the chosen port and then one line per
// request as it arrives.

#include "tests/support/http_standin.h"

#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

// The port of "--port N" (0 when not given); -1, after printing the usage
// line, when the arguments are wrong.
inline int standin_port_argument(const QStringList& args, const char* program)
{
    int port = 0;
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            std::fprintf(stderr, "usage: %s [--port N]\n", program);
            return -1;
        }
    }
    return port;
}

// Prints `port` on a line of its own, then `line` of each request as it
// arrives; never returns.
[[noreturn]] inline void serve_standin_forever(int port, const std::function<QList<HttpStandinRequest>()>& requests,
                                               const std::function<QString(const HttpStandinRequest&)>& line)
{
    std::printf("%d\n", port);
    std::fflush(stdout);
    for (qsizetype seen = 0;; std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
        const QList<HttpStandinRequest> all = requests();
        for (; seen < all.size(); ++seen)
            std::printf("%s\n", qPrintable(line(all.at(seen))));
        std::fflush(stdout);
    }
}
