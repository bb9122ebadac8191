// rwa_portal: a stand-in for the residents' portal on 127.0.0.1.
//
//   rwa_portal [--port N] [--db FILE] [--control] [--max-image-bytes N] [--exit-on-stdin-eof]
//
// --port 0 (the default) takes a free port. The first line written to
// standard output is the port alone, so a launcher can read it; the server
// accepts connections from then on.

#include "portal/portal_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

int usage(const char* why)
{
    std::fprintf(stderr,
                 "rwa_portal: %s\nusage: rwa_portal [--port N] [--db FILE] [--control] [--max-image-bytes N] "
                 "[--exit-on-stdin-eof]\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PortalOptions options;
    options.db_path = "portal.sqlite";
    int port = 0;
    bool exit_on_eof = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--port" && has_value) {
            bool ok = false;
            port = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                return usage("--port needs a number from 0 to 65535");
        } else if (a == "--db" && has_value) {
            options.db_path = argv[++i];
        } else if (a == "--max-image-bytes" && has_value) {
            bool ok = false;
            options.max_image_bytes = QString::fromLocal8Bit(argv[++i]).toLongLong(&ok);
            if (!ok || options.max_image_bytes < 1)
                return usage("--max-image-bytes needs a positive number");
        } else if (a == "--control") {
            options.control = true;
        } else if (a == "--exit-on-stdin-eof") {
            exit_on_eof = true;
        } else {
            return usage(("unknown argument " + a).c_str());
        }
    }

    try {
        PortalServer server(options);
        const int bound = server.bind(port);
        if (bound <= 0) {
            std::fprintf(stderr, "rwa_portal: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        std::printf("%d\nResidents' portal stand-in at http://127.0.0.1:%d%s\n", bound, bound,
                    options.control ? " (control API on)" : "");
        std::fflush(stdout);
        // A launcher that goes away (a test that ends or crashes) closes our
        // standard input; then the stand-in goes too.
        std::thread watcher;
        if (exit_on_eof) {
            watcher = std::thread([&server] {
                char buf[256];
                while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
                }
                server.stop();
            });
            watcher.detach();
        }
        return server.serve() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rwa_portal: %s\n", e.what());
        return 1;
    }
}
