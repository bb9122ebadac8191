// The LLM stand-in as a program of its own (scripts/llm-standin): the model's
// messages service and the maker's AI proxy on 127.0.0.1, answering every
// request with one purchase invoice, so the AI fill can be tried by hand.
//   llm_standin [--port N]   (0 takes a free port)
// Prints the chosen port on its first line, then one line per request.

#include "tests/support/llm_standin.h"
#include "tests/support/standin_program.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int port = standin_port_argument(app.arguments(), "llm_standin");
    if (port < 0)
        return 2;
    try {
        LlmStandin standin(port);
        HttpStandinReply invoice;
        invoice.body = LlmStandin::canned_invoice_reply();
        standin.reply(invoice);
        serve_standin_forever(standin.http().port(), [&] { return standin.requests(); },
                              [](const HttpStandinRequest& r) {
                                  return QStringLiteral("%1 %2 (%3 bytes)").arg(r.method, r.path).arg(r.body.size());
                              });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "llm_standin: %s\n", e.what());
        return 1;
    }
}
