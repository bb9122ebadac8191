// The Tally stand-in as a program of its own (scripts/tally-standin): Tally's
// HTTP-XML server on 127.0.0.1 with two loaded companies (Sharma Traders
// current), so the Tally road of the migration screens can be tried by hand.
//   tally_standin [--port N]   (0 takes a free port)
// Prints the chosen port on its first line, then one line per request.

#include "tests/support/standin_program.h"
#include "tests/support/tally_standin.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int port = standin_port_argument(app.arguments(), "tally_standin");
    if (port < 0)
        return 2;
    try {
        TallyStandin standin(port);
        standin.add_company(TallyStandin::demo_company());
        standin.add_company(TallyStandin::second_company());
        serve_standin_forever(standin.port(), [&] { return standin.requests(); },
                              [](const HttpStandinRequest& r) -> QString {
                                  const QString company =
                                      TallyStandin::request_variable(r, QStringLiteral("SVCURRENTCOMPANY"));
                                  return r.method + QLatin1Char(' ') + TallyStandin::request_id(r)
                                      + (company.isEmpty() ? QString() : QStringLiteral(" (") + company + QLatin1Char(')'));
                              });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally_standin: %s\n", e.what());
        return 1;
    }
}
