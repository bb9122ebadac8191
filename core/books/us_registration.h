#pragma once
// The US edition's company registration: the employer identification number
// (EIN) and the two-letter postal code of the company's state.

#include <QString>

namespace us_registration {

// "12-3456789" for nine digits written with or without the hyphen after the
// second (blanks around them ignored); empty for anything else.
QString normalised_ein(const QString& ein);
// Empty when `ein` is blank or an EIN; otherwise the sentence saying why not.
QString ein_problem(const QString& ein);

// The postal code upper-cased when it names a state, DC or a territory
// ("ca" -> "CA"); empty otherwise.
QString normalised_state(const QString& state);
// Empty when `state` is blank or a postal code; otherwise the sentence.
QString state_problem(const QString& state);

} // namespace us_registration
