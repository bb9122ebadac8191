// The LLM stand-in as a program of its own (scripts/llm-standin): the model's
// messages service and the maker's AI proxy on 127.0.0.1, answering every
// request with one purchase invoice, so the AI fill can be tried by hand.
//   llm_standin [--port N]   (0 takes a free port)
// Prints the chosen port on its first line, then one line per request.

#include "tests/support/llm_standin.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int port = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            std::fprintf(stderr, "usage: llm_standin [--port N]\n");
            return 2;
        }
    }
    try {
        LlmStandin standin(port);
        HttpStandinReply invoice;
        invoice.body = LlmStandin::canned_invoice_reply();
        standin.reply(invoice);
        std::printf("%d\n", standin.http().port());
        std::fflush(stdout);
        for (qsizetype seen = 0;; std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
            const QList<HttpStandinRequest> requests = standin.requests();
            for (; seen < requests.size(); ++seen) {
                const HttpStandinRequest& r = requests.at(seen);
                std::printf("%s %s (%lld bytes)\n", qPrintable(r.method), qPrintable(r.path),
                            static_cast<long long>(r.body.size()));
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "llm_standin: %s\n", e.what());
        return 1;
    }
}
